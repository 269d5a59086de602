#pragma once

#include <QAbstractButton>
#include <QColor>

#include <optional>

class QPainter;
class QRectF;
class QPainterPath;

namespace tavro {

// A button the keyboard reaches with Tab and presses with Space, Return or Enter. A click
// leaves the keyboard in a text field where it was (as on a toolbar), but takes it from
// another button, so the focus ring never stays behind on a button the user has left. The
// ring shows only while the keyboard put the focus here.
class KeyboardButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit KeyboardButton(QWidget *parent = nullptr);

    // Whether the focus ring is drawn now.
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }

    // The ring along `shape`, in the accent colour unless it is given another (on a dark
    // surface, where the accent would not show).
    void paintFocusRing(QPainter &painter, const QPainterPath &shape, std::optional<QColor> color = {}) const;

    // A filled button's fill (a round button's disc, a prominent button's bezel) covers it;
    // while the ring shows, the ring goes round its edge and the fill shrinks inside, so a
    // ring in the fill's own colour still shows.
    QRectF fillRect() const;
    void paintDiscFocusRing(QPainter &painter) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_keyboardFocus = false;
};

} // namespace tavro
