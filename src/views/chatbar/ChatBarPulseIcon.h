#pragma once

#include "models/AppStatus.h"
#include "views/components/ViewColor.h"

#include <QWidget>

class QPainter;

namespace tavro {

// The round status icon of the chat bar: a blue disc with a white globe and a ring in the
// status colour, glowing in that colour.
class TavroPulseIcon final : public QWidget {
    Q_OBJECT
public:
    // How far the glow reaches beyond the icon.
    static constexpr int glowMargin = 10;

    // The widget is the icon plus the glow's margin on every side, so the glow is not cut off.
    explicit TavroPulseIcon(int iconSize, QWidget *parent = nullptr);

    void setStatus(AppStatus status);
    AppStatus status() const { return m_status; }
    QRect iconRect() const;

    static NamedColor ringColor(AppStatus status);
    // Paints the icon into `icon`; the glow spills `glowMargin` beyond it.
    static void paint(QPainter &painter, const QRectF &icon, AppStatus status);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_iconSize;
    AppStatus m_status = AppStatus::idle;
};

} // namespace tavro
