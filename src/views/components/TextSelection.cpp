/*
 * Gives views that draw their own text the shared parts of selecting it: word bounds, copying,
 * shortcut keys, the context menu and triple clicks. The functions keep no state and act through
 * callbacks the view passes in. TripleClick does keep state: doubleClicked has to be called first
 * to arm it, and isThirdClick then tests a later press against it.
 */
#include "views/components/TextSelection.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

using namespace Qt::Literals::StringLiterals;

namespace tavro::selection {

namespace {

// Letters, digits and marks run together into the word a double-click selects.
bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c.isMark() || c.isSurrogate() || c == u'_'; }

} // namespace

// Positions outside the text are clamped. In "foo bar" positions 0 to 3 all give {0, 3}, since the
// character before the position counts too. Surrogates count as word characters, so a pair is not
// split.
std::pair<qsizetype, qsizetype> wordAround(QStringView text, qsizetype position)
{
    qsizetype start = std::clamp<qsizetype>(position, 0, text.size());
    qsizetype end = start;
    while (start > 0 && isWordCharacter(text[start - 1]))
        --start;
    while (end < text.size() && isWordCharacter(text[end]))
        ++end;
    // No word touches the position, so the character after it is taken; at the end of the text the
    // range stays empty.
    if (start == end && end < text.size())
        ++end;
    return {start, end};
}

void copy(const QString &text, QClipboard::Mode mode)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (text.isEmpty() || !clipboard || (mode == QClipboard::Selection && !clipboard->supportsSelection()))
        return;
    clipboard->setText(text, mode);
}

bool handleKey(QKeyEvent *event, const std::function<void()> &copyText, const std::function<void()> &selectAll)
{
    if (event == QKeySequence::Copy) {
        copyText();
        return true;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return true;
    }
    return false;
}

// popup() returns at once, so the menu lives on the heap and deletes itself on closing. The owner
// is the context of both connections, so neither callback runs after the owner is gone.
void popupMenu(QWidget *owner, QPoint globalPosition, bool canCopy, std::function<void()> copyText,
               std::function<void()> selectAll)
{
    auto *menu = new QMenu(owner);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copyAction = menu->addAction(u"&Copy"_s);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(canCopy);
    QObject::connect(copyAction, &QAction::triggered, owner, std::move(copyText));
    QAction *all = menu->addAction(u"Select All"_s);
    all->setShortcut(QKeySequence::SelectAll);
    QObject::connect(all, &QAction::triggered, owner, std::move(selectAll));
    menu->popup(globalPosition);
}

void TripleClick::doubleClicked(QPoint at)
{
    m_since.start();
    m_at = at;
}

bool TripleClick::isThirdClick(QPoint at)
{
    // Both limits are exclusive: with an interval of 400 ms, a press after 399 ms can count and
    // one after 400 ms cannot.
    if (!m_since.isValid() || m_since.elapsed() >= QApplication::doubleClickInterval() ||
        (at - m_at).manhattanLength() >= QApplication::startDragDistance())
        return false;
    // Disarmed, so a fourth press is not another third click until doubleClicked starts the timer
    // again.
    m_since.invalidate();
    return true;
}

} // namespace tavro::selection
