#pragma once

#include "views/components/KeyboardButton.h"
#include "views/components/TextStyle.h"
#include "views/components/ViewColor.h"

#include <QMargins>

#include <optional>

namespace tavro {

// The button looks the views name. `automatic` is the platform's default push button.
enum class ButtonStyle { automatic, bordered, borderedProminent, borderless, plain };

// A destructive button draws its label (or, prominent, its fill) in red unless tinted.
enum class ButtonRole { normal, destructive };

// A button with a text and/or a symbol in one of the named looks. A plain button draws
// only its label, which can be padded and given a rounded background of its own (the
// sidebar's tab buttons); the other looks draw their own chrome around it.
class StyledButton : public KeyboardButton {
    Q_OBJECT
public:
    explicit StyledButton(QWidget *parent = nullptr);
    StyledButton(const QString &text, const QString &symbol, ButtonStyle style, QWidget *parent = nullptr);

    void setButtonStyle(ButtonStyle style);
    ButtonStyle buttonStyle() const { return m_style; }
    void setRole(ButtonRole role);
    ButtonRole role() const { return m_role; }

    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }

    // The colour of a prominent fill, of a borderless label, of a bordered label.
    void setTint(std::optional<ViewColor> tint);
    // The label's colour, overriding what the look and tint give it.
    void setLabelColor(std::optional<ViewColor> color);
    // The colour the label is drawn in now.
    QColor labelColor() const;

    void setTextStyle(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);

    // Stretches the button to the width it is given, its label at the leading edge.
    void setFillsWidth(bool fills);
    // Padding between the label and the button's edge (or its label background).
    void setLabelPadding(QMargins padding);
    void setLabelBackground(std::optional<ViewColor> color, qreal cornerRadius = 8);

    // Tooltip and, for a symbol-only button, the name screen readers speak.
    void setHelp(const QString &help);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool hasChrome() const;
    QMargins padding() const;
    QSize labelSize() const;
    ViewColor effectiveTint() const;

    ButtonStyle m_style = ButtonStyle::automatic;
    ButtonRole m_role = ButtonRole::normal;
    QString m_symbol;
    std::optional<ViewColor> m_tint;
    std::optional<ViewColor> m_labelColor;
    std::optional<ViewColor> m_labelBackground;
    qreal m_labelRadius = 8;
    std::optional<QMargins> m_padding;
    bool m_fillsWidth = false;
    bool m_hovered = false;
};

} // namespace tavro
