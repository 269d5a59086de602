#pragma once

#include "models/AppStatus.h"

#include <QPainterPath>
#include <QStringList>
#include <QWidget>

namespace tavro {

class ChatBarSymbolButton;
class Clock;
class MiniPreviewActionButton;
class TypingDots;

// The chat bar's speech bubble: the status icon, a dark bubble with a tail that says what
// the assistant is doing or has said (at most three lines), Cancel and Confirm while a task
// waits, and a stop button beside it. It decides nothing: the chat bar sets what it shows.
class TavroMessageBubble final : public QWidget {
    Q_OBJECT
public:
    // The row is 410 wide; the widget is this much larger on every side, room for the
    // status icon's glow.
    static constexpr int glowMargin = 10;
    static constexpr int rowWidth = 410;
    static constexpr int maxLines = 3;

    explicit TavroMessageBubble(const Clock &clock, QWidget *parent = nullptr);

    // Keeps of `text` only the start that three lines can show.
    void setText(const QString &text);
    void setStatus(AppStatus status);
    void setShowsTyping(bool showsTyping);
    void setHasConfirmation(bool hasConfirmation);

    // The start of the text kept, and whether more follows it.
    const QString &text() const { return m_text; }
    bool continues() const { return m_continues; }
    // The lines as drawn: wrapped to the bubble, the third cut short with an ellipsis.
    const QStringList &displayedLines() const { return m_lines; }
    QRect bubbleRect() const { return m_bubble; }
    // What the row paints, without the icon's glow: the icon, the bubble with its tail
    // and the stop button.
    QPainterPath outline() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void cancelPressed();
    void confirmPressed();
    void stopPressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();

    QString m_text;
    bool m_continues = false;
    AppStatus m_status = AppStatus::idle;
    bool m_showsTyping = false;
    bool m_hasConfirmation = false;

    QStringList m_lines;
    QRect m_bubble;
    QRect m_icon;
    QPointF m_headerOrigin;
    QPointF m_textOrigin;
    int m_rowHeight = 0;

    TypingDots *m_dots;
    MiniPreviewActionButton *m_cancel;
    MiniPreviewActionButton *m_confirm;
    ChatBarSymbolButton *m_stop;
};

} // namespace tavro
