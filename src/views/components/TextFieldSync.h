#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace tavro {

// Keeps a text field and a text of the model in step without fighting the user:
// - the user's edits go to `write` (when given), and the model's echo of them is ignored;
// - a model text reaches the field only when it differs from what the field shows, with
//   the cursor kept where it was (or at the end, if it was there);
// - nothing replaces the text while an input method is composing (the model is read
//   again when the composition ends), and a field without `write` keeps what the user
//   typed into it since it was last filled.
class TextFieldSync : public QObject {
    Q_OBJECT
public:
    using Read = std::function<QString()>;
    using Write = std::function<void(const QString &)>;

    TextFieldSync(QLineEdit *field, Read read, Write write);
    TextFieldSync(QPlainTextEdit *field, Read read, Write write);

    // Brings the model's current text to the field, where the rules above allow it.
    void refresh();

    bool isComposing() const { return m_composing; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString fieldText() const;
    bool userChangedField() const;
    void setFieldText(const QString &text);
    void userEdited();

    QPointer<QLineEdit> m_line;
    QPointer<QPlainTextEdit> m_plain;
    Read m_read;
    Write m_write;
    bool m_writing = false;
    bool m_applying = false;
    bool m_composing = false;
    bool m_refreshAfterComposing = false;
};

} // namespace tavro
