#include "views/components/RiskPill.h"

#include "views/components/PillPainter.h"
#include "views/components/TextStyle.h"

#include <QPainter>

namespace tavro {

namespace {

const QMargins kRiskPillPadding(10, 5, 10, 5);

QFont riskPillFont() { return textFont(TextStyle::caption2, QFont::Bold); }

} // namespace

RiskPill::RiskPill(AgentTask::RiskLevel level, QWidget *parent) : QWidget(parent), m_level(level)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(toText(level));
}

void RiskPill::setLevel(AgentTask::RiskLevel level)
{
    if (level == m_level)
        return;
    m_level = level;
    setAccessibleName(toText(level));
    updateGeometry();
    update();
}

NamedColor RiskPill::color(AgentTask::RiskLevel level)
{
    switch (level) {
    case AgentTask::RiskLevel::low: return NamedColor::green;
    case AgentTask::RiskLevel::medium: return NamedColor::orange;
    case AgentTask::RiskLevel::high: return NamedColor::red;
    }
    return NamedColor::green;
}

QSize RiskPill::sizeHint() const { return pill::sizeFor(toText(m_level), riskPillFont(), kRiskPillPadding); }

void RiskPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    pill::paint(p, QRectF(rect()), toText(m_level), riskPillFont(), kRiskPillPadding, namedColor(color(m_level)),
                namedColor(NamedColor::white));
}

} // namespace tavro
