/*
 * Keeps a count of paragraphs by length, so that a line estimate at a new width costs one step per
 * distinct length instead of a pass over the text.
 */
#include "views/chat/TextShape.h"

#include "views/chat/BubbleText.h"

#include <algorithm>

namespace tavro {

void TextShape::update(QStringView text, bool grew)
{
    if (!grew || text.size() < m_size) {
        m_ended.clear();
        m_openStart = 0;
        m_measured = 0;
    }
    m_size = text.size();
    const qsizetype end = std::min(text.size(), sampleLimit);
    for (qsizetype newline = m_measured < end ? text.first(end).indexOf(u'\n', m_measured) : -1; newline >= 0;
         newline = text.first(end).indexOf(u'\n', newline + 1)) {
        // For "ab\ncd" this counts one paragraph of length 2 and moves m_openStart to 3.
        ++m_ended[newline - m_openStart];
        m_openStart = newline + 1;
    }
    m_measured = std::max(m_measured, end);
}

qint64 TextShape::lines(qreal charWidth, int width) const
{
    qint64 lines = 0;
    for (auto it = m_ended.cbegin(); it != m_ended.cend(); ++it)
        lines += it.value() * BubbleText::estimatedLines(it.key(), charWidth, width);
    // The last paragraph has no newline yet, so it is counted apart: 5 - 3 = 2 characters in
    // "ab\ncd".
    lines += BubbleText::estimatedLines(m_measured - m_openStart, charWidth, width);
    // Beyond the part measured, as many lines for as many characters.
    if (m_size > m_measured && m_measured > 0)
        lines = qint64(double(lines) * double(m_size) / double(m_measured));
    return lines;
}

} // namespace tavro
