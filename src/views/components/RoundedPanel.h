#pragma once

#include "views/components/ViewColor.h"

#include <QWidget>

#include <optional>

namespace tavro {

// A widget that paints a filled rounded rectangle (continuous corners) or a capsule
// behind its children, with an optional outline and shadow. Children are laid out by the
// layout the caller sets; they should not paint opaque backgrounds of their own, since
// the corners are painted, not masked.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    explicit RoundedPanel(QWidget *parent = nullptr);
    RoundedPanel(ViewColor background, qreal cornerRadius, QWidget *parent = nullptr);

    void setBackground(ViewColor color);
    ViewColor background() const { return m_background; }

    // A radius of 0 gives square corners.
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_radius; }

    // Fully rounded short sides, whatever the size.
    void setCapsule(bool capsule);
    bool isCapsule() const { return m_capsule; }

    // An outline along the edge, inside the widget.
    void setOutline(ViewColor color, qreal width);
    void clearOutline();

    // A soft shadow below the panel (it extends past the widget's edges).
    void setShadow(ViewColor color, qreal blurRadius, QPointF offset);

    // The shape painted, in the widget's coordinates.
    QPainterPath shape() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ViewColor m_background;
    qreal m_radius = 0;
    bool m_capsule = false;
    std::optional<std::pair<ViewColor, qreal>> m_outline;
};

} // namespace tavro
