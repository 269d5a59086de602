#include "views/components/StatusPill.h"

#include "views/components/PillPainter.h"
#include "views/components/TextStyle.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tavro {

namespace {

const QMargins kStatusPillPadding(10, 6, 10, 6);
constexpr qreal kDot = 8;
constexpr qreal kSpacing = 6;

QFont statusPillFont() { return textFont(TextStyle::caption, QFont::Medium); }

} // namespace

StatusPill::StatusPill(AppStatus status, QWidget *parent) : QWidget(parent), m_status(status)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(toText(status));
}

void StatusPill::setStatus(AppStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    setAccessibleName(toText(status));
    updateGeometry();
    update();
}

NamedColor StatusPill::color(AppStatus status)
{
    switch (status) {
    case AppStatus::idle:
    case AppStatus::completed: return NamedColor::green;
    case AppStatus::listening: return NamedColor::mint;
    case AppStatus::thinking:
    case AppStatus::working: return NamedColor::blue;
    case AppStatus::waitingForConfirmation: return NamedColor::orange;
    case AppStatus::paused: return NamedColor::yellow;
    case AppStatus::failed:
    case AppStatus::stopped: return NamedColor::red;
    }
    return NamedColor::green;
}

QSize StatusPill::sizeHint() const
{
    QSize size = pill::sizeFor(toText(m_status), statusPillFont(), kStatusPillPadding, kDot + kSpacing);
    size.setHeight(std::max(size.height(), int(kDot) + kStatusPillPadding.top() + kStatusPillPadding.bottom()));
    return size;
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ViewColor tone = color(m_status);
    const QRectF bounds(rect());
    pill::paint(p, bounds, toText(m_status), statusPillFont(), kStatusPillPadding, tone.opacity(0.14).resolve(palette()),
                roleColor(ColorRole::primary, palette()), kDot + kSpacing);
    const qreal x = bounds.left() + kStatusPillPadding.left();
    p.setPen(Qt::NoPen);
    p.setBrush(tone.resolve(palette()));
    p.drawEllipse(QRectF(x, bounds.center().y() - kDot / 2, kDot, kDot));
}

} // namespace tavro
