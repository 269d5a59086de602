/*
 * Passes text both ways between an edit widget and a pair of read and write callbacks. User edits
 * arrive in userEdited, which calls the writer; model changes arrive through refresh, which calls
 * the reader and fills the field. Four flags keep the two directions apart: m_writing and
 * m_applying stop each from setting off the other, and the composing pair puts a refresh off until
 * the input method is done.
 */
#include "views/components/TextFieldSync.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace tavro {

TextFieldSync::TextFieldSync(QLineEdit *field, Read read, Write write)
    : QObject(field), m_line(field), m_read(std::move(read)), m_write(std::move(write))
{
    // textEdited comes from the user only, never from setText.
    connect(field, &QLineEdit::textEdited, this, [this] { userEdited(); });
    field->installEventFilter(this);
}

TextFieldSync::TextFieldSync(QPlainTextEdit *field, Read read, Write write)
    : QObject(field), m_plain(field), m_read(std::move(read)), m_write(std::move(write))
{
    // textChanged also fires for setPlainText, so m_applying tells the user's edits from the text
    // setFieldText puts in.
    connect(field, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_applying)
            userEdited();
    });
    field->installEventFilter(this);
}

QString TextFieldSync::fieldText() const
{
    if (m_line)
        return m_line->text();
    if (m_plain)
        return m_plain->toPlainText();
    return {};
}

bool TextFieldSync::userChangedField() const
{
    if (m_line)
        return m_line->isModified();
    if (m_plain)
        return m_plain->document()->isModified();
    return false;
}

void TextFieldSync::userEdited()
{
    if (!m_write)
        return;
    // What the user typed supersedes a model change held back during a composition.
    m_refreshAfterComposing = false;
    // The writer may change the model and so lead to refresh() before it returns. The flag makes
    // that nested call do nothing.
    m_writing = true;
    m_write(fieldText());
    m_writing = false;
}

void TextFieldSync::refresh()
{
    if (m_writing)
        return;
    // Replacing the text now would disturb the unfinished composition, so the request is only
    // noted for eventFilter to pick up.
    if (m_composing) {
        m_refreshAfterComposing = true;
        return;
    }
    m_refreshAfterComposing = false;
    const QString modelText = m_read();
    if (modelText == fieldText())
        return;
    // With a writer the model's text wins even over typed text, because userEdited has already
    // offered that text to the model.
    if (!m_write && userChangedField())
        return;
    setFieldText(modelText);
}

void TextFieldSync::setFieldText(const QString &text)
{
    m_applying = true;
    if (m_line) {
        // The cursor is read before setText moves it. At the end of "abc" it goes to 6 when the
        // text becomes "abcdef"; at position 1 it stays at 1; at 5 it drops to 2 when only two
        // characters remain.
        const bool atEnd = m_line->cursorPosition() == m_line->text().size();
        const int position = m_line->cursorPosition();
        m_line->setText(text);
        m_line->setCursorPosition(atEnd ? int(text.size()) : std::min(position, int(text.size())));
    } else if (m_plain) {
        QTextCursor cursor = m_plain->textCursor();
        // characterCount includes the document's closing paragraph separator, hence the minus one.
        const int oldLength = m_plain->document()->characterCount() - 1;
        const bool atEnd = cursor.position() >= oldLength;
        const int position = cursor.position();
        m_plain->setPlainText(text);
        QTextCursor moved(m_plain->document());
        moved.setPosition(atEnd ? int(text.size()) : std::min(position, int(text.size())));
        m_plain->setTextCursor(moved);
        // Marks the text as the model's, so userChangedField reports only edits made after this
        // fill. QLineEdit::setText clears its own flag.
        m_plain->document()->setModified(false);
    }
    m_applying = false;
}

bool TextFieldSync::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::InputMethod) {
        const auto *im = static_cast<QInputMethodEvent *>(event);
        const bool composing = !im->preeditString().isEmpty();
        // The filter runs before the field handles the event, so the committed text is not in the
        // field yet. Queuing the refresh lets the commit go in first.
        if (m_composing && !composing && m_refreshAfterComposing) {
            // Read the model again once the commit has landed in the field.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Both flags are tested again because the commit may have reached userEdited,
                    // which drops the pending refresh, or a new composition may have begun.
                    if (m_refreshAfterComposing && !m_composing)
                        refresh();
                },
                Qt::QueuedConnection);
        }
        m_composing = composing;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tavro
