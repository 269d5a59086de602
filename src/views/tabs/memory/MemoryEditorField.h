#pragma once

#include <QPlainTextEdit>

namespace tavro {

// A bordered plain-text field that grows from one line to three as its text wraps, then
// scrolls inside.
class MemoryEditorField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxVisibleLines = 3;

    explicit MemoryEditorField(QWidget *parent = nullptr);

    QString text() const { return toPlainText(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
};

} // namespace tavro
