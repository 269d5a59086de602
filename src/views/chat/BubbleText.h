#pragma once

#include "views/components/TextSelection.h"

#include <QString>
#include <QWidget>

#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

class QTextLayout;

namespace tavro {

// The line counts of a list of blocks, with the sum over any first part of it, kept as
// single counts change (a Fenwick tree): where a block starts and which block holds a line,
// without adding up a long text's blocks each time.
class LineIndex {
public:
    void clear();
    qsizetype size() const { return qsizetype(m_lines.size()); }
    void append(int lines);
    void removeLast();
    void set(qsizetype block, int lines);
    int at(qsizetype block) const { return m_lines[size_t(block)]; }
    // The lines of the blocks before `block`.
    qint64 before(qsizetype block) const;
    qint64 total() const { return before(size()); }
    // The block that holds `line` (the first or the last block beyond either end).
    qsizetype blockAtLine(qint64 line) const;

private:
    std::vector<int> m_lines;
    std::vector<qint64> m_tree;
};

// A message's text: plain, wrapped at word boundaries, selectable, as tall as it needs and
// never scrolled inside itself. The text is kept in blocks (paragraphs; a very long one in
// pieces of at most `blockLimit` characters, cut at a space), and only the blocks near what
// shows are laid out: the others count the lines their length fills, until they come near.
// A short text is laid out whole, so its height is exact at once. A text that grows by a
// suffix (a streamed reply) adds to its last block alone.
class BubbleText final : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype blockLimit = 4096;
    // Texts up to this long are laid out whole whatever shows of them.
    static constexpr qsizetype wholeLayoutLimit = 32768;

    explicit BubbleText(QWidget *parent = nullptr);
    ~BubbleText() override;

    // Shows all of `text` at once.
    void setText(const QString &text);
    // Shows as much of `text` as `budget` more characters of work allow, and tells whether
    // all of it shows. A text that begins with what shows adds to it; another replaces what
    // differs, from the first character that does. With `growing` the caller vouches that
    // the text only grew since the last call. The text is copied, so the caller's can grow
    // without being copied.
    bool show(QStringView text, qsizetype budget, bool growing);
    // What a frame's share of time copies and compares (a few milliseconds).
    static qsizetype frameBudget();
    // What shows.
    const QString &text() const { return m_text; }
    // The widest the text is ever shown: paragraphs are measured only this far, so a long
    // one costs no more than a short one.
    void setMeasureLimit(qreal limit);

    // Lays out the blocks within `area` (in this widget's coordinates), so that they show
    // as laid out; true when that changed the height.
    bool layOut(const QRect &area);
    // A place in the text that keeps its line when the blocks above it are measured anew.
    struct Anchor {
        qsizetype block = -1;
        int offset = 0;
    };
    Anchor anchorAt(int y) const;
    int yOf(const Anchor &anchor) const;

    bool hasSelection() const { return m_anchor >= 0 && m_anchor != m_position; }
    QString selectedText() const;
    void selectAll();
    void clearSelection();
    void copy() const;
    Qt::TextInteractionFlags textInteractionFlags() const
    {
        return Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The height of a line of this text, in pixels, for a font at a resolution.
    static int lineHeight(const QFont &font, int dpiY);
    // The lines a paragraph of `length` characters fills at `width` without being laid out.
    static int estimatedLines(qsizetype length, qreal charWidth, int width);

Q_SIGNALS:
    // What shows changed.
    void textChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Block {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    // Blocks again from block `from` on (the text after its start changed).
    void rescanFrom(qsizetype from);
    // The block that starts at `start`, and where the next one starts; `open` when it ends
    // at the end of the text and more text may still join it.
    Block blockAt(qsizetype start, qsizetype &next, bool &open) const;
    void appendText(QStringView piece);
    void truncateText(qsizetype size);
    void textReplaced(qsizetype from);
    // The widest paragraph, for the blocks from `from` on.
    void measureFrom(qsizetype from);
    void remeasure();
    void fontChanged();

    // Line counts at the width the text has: laid out where known, else estimated.
    void resetLines();
    int linesOf(qsizetype block) const;
    QTextLayout *layoutOf(qsizetype block) const;
    std::unique_ptr<QTextLayout> makeLayout(qsizetype block, int width) const;
    bool isShort() const { return m_text.size() <= wholeLayoutLimit; }
    void layOutWhole() const;
    int heightAt(int width) const;
    void heightsChangedWhilePainting() const;
    void repaintMoved() const;
    void dropFarLayouts(qsizetype first, qsizetype last) const;

    qsizetype positionAt(QPoint point) const;
    void setSelection(qsizetype anchor, qsizetype position);
    void updateAccessibleName();

    QString m_text;
    std::vector<Block> m_blocks;
    // The part of the text known to be what the caller's text begins with.
    qsizetype m_verified = 0;

    int m_lineHeight = 1;
    qreal m_charWidth = 1;
    qreal m_narrowest = 1;
    mutable LineIndex m_lines;
    mutable std::vector<char> m_exact;
    mutable std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> m_layouts;
    mutable int m_linesWidth = -1;
    mutable bool m_repairPending = false;
    // The first block whose line count changed since the last repaint of what it moved.
    mutable qsizetype m_movedFrom = std::numeric_limits<qsizetype>::max();
    mutable std::pair<int, int> m_heightElsewhere{-1, 0};

    qreal m_limit = std::numeric_limits<qreal>::infinity();
    qreal m_widestClosed = 0;
    qreal m_widest = 0;
    bool m_beyondLimit = false;
    qsizetype m_measuredBlocks = 0;
    qsizetype m_measuredChars = 0;

    qsizetype m_anchor = -1;
    qsizetype m_position = -1;
    bool m_selecting = false;
    selection::TripleClick m_tripleClick;
};

} // namespace tavro
