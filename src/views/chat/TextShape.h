#pragma once

#include <QHash>
#include <QStringView>

namespace tavro {

// The lengths of a text's paragraphs, to count the lines it fills at any width without
// laying it out or keeping it. A text that grows is measured only where it grew; a very
// long one over its first `sampleLimit` characters, the rest counted as that part is.
class TextShape {
public:
    static constexpr qsizetype sampleLimit = 1'000'000;

    TextShape() = default;
    explicit TextShape(QStringView text) { update(text, false); }

    // Measures `text`; with `grew` the caller vouches that it begins with the text measured
    // last, and only what it gained is looked at.
    void update(QStringView text, bool grew);
    qsizetype size() const { return m_size; }
    // The lines at `width` for characters `charWidth` wide on average.
    qint64 lines(qreal charWidth, int width) const;

private:
    // Ended paragraphs: length to how many have it.
    QHash<qsizetype, qsizetype> m_ended;
    qsizetype m_openStart = 0;
    qsizetype m_measured = 0;
    qsizetype m_size = 0;
};

} // namespace tavro
