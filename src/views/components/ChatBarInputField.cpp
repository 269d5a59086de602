/*
 * A text edit that grows with its content up to a set number of lines and sends on Return. Changes
 * to the text, the width or the line limit all lead to fitHeight(), which fixes the widget's
 * height. Edits by the user are reported through textEdited(), while text set by the program is
 * not, so an owner can write its state back without a loop.
 */
#include "views/components/ChatBarInputField.h"

#include "views/components/ViewColor.h"
#include "views/components/TextStyle.h"
#include "views/components/PlainTextLines.h"

#include <QKeyEvent>
#include <QScopedValueRollback>

namespace tavro {

ChatBarInputField::ChatBarInputField(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setFont(systemFont(17));
    setPlaceholderText(defaultPlaceholder);
    setAccessibleName(accessibleTitle);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no bar, text beyond the maximum height is reached by moving the cursor or using the
    // wheel.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaks inside a word too long for the line, since there is no sideways scroll bar to reach
    // its end.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, namedColor(NamedColor::black));
    p.setColor(QPalette::Highlight, namedColor(NamedColor::blue));
    p.setColor(QPalette::HighlightedText, namedColor(NamedColor::white));
    setPalette(p);
    viewport()->setAutoFillBackground(false);

    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Runs for text set by the program too; only the signal below is held back.
        fitHeight();
        if (!m_settingText)
            emit textEdited(toPlainText());
    });
    // No textChanged has fired yet, so the empty field needs its first height here.
    fitHeight();
}

void ChatBarInputField::setText(const QString &text)
{
    // Setting the same text again would throw away the cursor position and the undo history.
    if (text == toPlainText())
        return;
    // setPlainText() emits textChanged before it returns, so the flag has to be up by then. The
    // guard restores it on leaving the function.
    const QScopedValueRollback guard(m_settingText, true);
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

void ChatBarInputField::keyPressEvent(QKeyEvent *event)
{
    // Tab only ever moves the focus; with nowhere to go it types nothing either.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only Shift makes a line break; Return with Ctrl or Alt still submits. The field does not
    // clear itself.
    if (isReturn && !(event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        emit submitted();
        return;
    }
    if (isReturn) {
        // A plain line break, not the paragraph break Shift+Return would otherwise insert.
        insertPlainText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ChatBarInputField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the text differently and can change the number of lines.
    fitHeight();
}

void ChatBarInputField::setMaximumVisibleLines(int lines)
{
    // Zero or a negative count becomes 1, so one line stays visible.
    m_maxLines = std::max(1, lines);
    fitHeight();
}

// Unqualified, the name would find this member and hide the free function.
int ChatBarInputField::visualLineCount() const { return tavro::visualLineCount(*this); }

void ChatBarInputField::fitHeight()
{
    const int height = heightForFirstLines(*this, m_maxLines);
    // setFixedHeight() sets both limits and can cause another resizeEvent(), which calls back
    // here. Skipping an unchanged height ends that round.
    if (height != minimumHeight() || height != maximumHeight())
        setFixedHeight(height);
}

} // namespace tavro
