#include "views/components/PlainTextLines.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tavro {

int visualLineCount(const QPlainTextEdit &field)
{
    const QTextDocument *document = field.document();
    const auto *layout = qobject_cast<QPlainTextDocumentLayout *>(document->documentLayout());
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (layout)
            layout->ensureBlockLayout(block);
        lines += std::max(1, block.layout()->lineCount());
    }
    return std::max(1, lines);
}

int heightForFirstLines(const QPlainTextEdit &field, int maxLines)
{
    const QTextDocument *document = field.document();
    const auto *layout = qobject_cast<QPlainTextDocumentLayout *>(document->documentLayout());
    qreal lines = 0;
    int counted = 0;
    for (QTextBlock block = document->begin(); block.isValid() && counted < maxLines; block = block.next()) {
        if (layout)
            layout->ensureBlockLayout(block);
        const QTextLayout *text = block.layout();
        for (int i = 0; i < text->lineCount() && counted < maxLines; ++i, ++counted)
            lines += text->lineAt(i).height();
    }
    if (counted == 0)
        lines = QFontMetricsF(field.font()).height();
    const QMargins margins = field.contentsMargins();
    const qreal documentMargins = 2 * document->documentMargin();
    return int(std::ceil(lines + documentMargins)) + margins.top() + margins.bottom();
}

} // namespace tavro
