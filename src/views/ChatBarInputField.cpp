/*
 * Provides a text input that grows with its wrapped text up to maxVisibleLines and submits on
 * Return. Every text change and resize goes through fitHeight, which measures the laid-out lines
 * and fixes the widget's height. The m_settingText flag separates text set by the program from
 * text typed by the user, so only the latter emits textEdited.
 */
#include "views/ChatBarInputField.h"

#include "views/ChatBarColors.h"
#include "views/ChatBarFonts.h"
#include "views/ChatBarPresenter.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tavro {

ChatBarInputField::ChatBarInputField(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setFont(chatbar::font(17));
    setPlaceholderText(chatbar::inputPlaceholder);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    // With no document margin, line heights plus the contents margins make up the full height in
    // fitHeight.
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, chatbar::color(ChatBarColor::black));
    p.setColor(QPalette::Highlight, chatbar::color(ChatBarColor::blue));
    p.setColor(QPalette::HighlightedText, chatbar::color(ChatBarColor::white));
    setPalette(p);
    viewport()->setAutoFillBackground(false);

    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        if (!m_settingText)
            emit textEdited(toPlainText());
    });
    fitHeight();
}

void ChatBarInputField::setText(const QString &text)
{
    // Setting equal text again would move the cursor to the end and clear the undo history.
    if (text == toPlainText())
        return;
    const QScopedValueRollback guard(m_settingText, true);
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

void ChatBarInputField::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only Shift is tested, so Return with Ctrl, or Enter on the keypad, also submits.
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
    // A new width can wrap the text differently and so change the height it needs.
    fitHeight();
}

int ChatBarInputField::visualLineCount() const
{
    const auto *layout = qobject_cast<QPlainTextDocumentLayout *>(document()->documentLayout());
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // This layout works lazily, and a block not yet laid out has no lines to count. A block
        // wrapped into three lines followed by a short one gives 4.
        if (layout)
            layout->ensureBlockLayout(block);
        lines += std::max(1, block.layout()->lineCount());
    }
    return std::max(1, lines);
}

void ChatBarInputField::fitHeight()
{
    // The height of the first lines as laid out, so two lines never scroll by a pixel.
    const auto *layout = qobject_cast<QPlainTextDocumentLayout *>(document()->documentLayout());
    qreal lines = 0;
    int counted = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && counted < maxVisibleLines;
         block = block.next()) {
        if (layout)
            layout->ensureBlockLayout(block);
        const QTextLayout *text = block.layout();
        for (int i = 0; i < text->lineCount() && counted < maxVisibleLines; ++i, ++counted)
            lines += text->lineAt(i).height();
    }
    // Without any laid-out line, the font's height keeps the field one line tall.
    if (counted == 0)
        lines = QFontMetricsF(font()).height();
    const int margins = contentsMargins().top() + contentsMargins().bottom();
    const int height = int(std::ceil(lines)) + margins;
    // Setting the height can trigger resizeEvent, which calls fitHeight again; the test ends that
    // round.
    if (height != minimumHeight() || height != maximumHeight())
        setFixedHeight(height);
}

} // namespace tavro
