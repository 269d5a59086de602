#pragma once

#include "views/components/KeyboardButton.h"

#include <QColor>
#include <QFont>

namespace tavro {

// A round button: one symbol centred on a disc. Tab reaches it; a click leaves the keyboard
// in the text field. The tooltip says what it does.
class ChatBarSymbolButton : public KeyboardButton {
    Q_OBJECT
public:
    struct Look {
        QString symbol;
        qreal symbolSize = 15;
        QFont::Weight weight = QFont::Normal;
        QColor symbolColor;
        QColor discColor;
        bool operator==(const Look &) const = default;
    };

    ChatBarSymbolButton(int diameter, Look look, QWidget *parent = nullptr);

    void setLook(const Look &look);
    const Look &look() const { return m_look; }

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    int m_diameter;
    Look m_look;
};

} // namespace tavro
