#pragma once

#include <QClipboard>
#include <QElapsedTimer>
#include <QPoint>
#include <QString>

#include <functional>
#include <utility>

class QKeyEvent;
class QWidget;

// What selecting text does alike in every view that draws its own text: the word a
// double-click takes, a third click that takes all, the copy to the clipboard or the X
// selection, the keys and the menu.
namespace tavro::selection {

// The run of letters, digits and marks around `position`; one character where there is none.
std::pair<qsizetype, qsizetype> wordAround(QStringView text, qsizetype position);

// Puts `text` on the clipboard or the X selection (where there is one); nothing when empty.
void copy(const QString &text, QClipboard::Mode mode);

// Copy and Select All: true when the key was one of them, and its action ran.
bool handleKey(QKeyEvent *event, const std::function<void()> &copyText, const std::function<void()> &selectAll);

// The menu of a selectable text: Copy (while something is selected) and Select All.
void popupMenu(QWidget *owner, QPoint globalPosition, bool canCopy, std::function<void()> copyText,
               std::function<void()> selectAll);

// Tells a third click soon after a double-click, near it.
class TripleClick {
public:
    void doubleClicked(QPoint at);
    // True, once, for a press that makes a double-click a triple one.
    bool isThirdClick(QPoint at);

private:
    QElapsedTimer m_since;
    QPoint m_at;
};

} // namespace tavro::selection
