#pragma once

#include <QPlainTextEdit>

namespace tavro {

// The chat bar's text field: plain text that grows from one line to two as it wraps, then
// scrolls. Return sends; Shift+Return starts a new line; Tab moves on to the next control.
// Screen readers call it "Message".
class ChatBarInputField final : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int maxVisibleLines = 2;
    static inline const QString defaultPlaceholder = QStringLiteral("Ask Tavro Agent");
    static inline const QString accessibleTitle = QStringLiteral("Message");

    explicit ChatBarInputField(QWidget *parent = nullptr);

    // How many wrapped lines show before the field scrolls (the main window's composer
    // shows four).
    void setMaximumVisibleLines(int lines);
    int maximumVisibleLines() const { return m_maxLines; }

    // Replaces the text when it differs from what the field holds, without emitting
    // textEdited, so a model round trip neither loops nor moves the cursor.
    void setText(const QString &text);
    QString text() const { return toPlainText(); }

    // Lines as wrapped at the field's width, at least one.
    int visualLineCount() const;

signals:
    // The user changed the text.
    void textEdited(const QString &text);
    // Return was pressed.
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();

    bool m_settingText = false;
    int m_maxLines = maxVisibleLines;
};

} // namespace tavro
