/*
 * Shows the model's computer-use report and offers two buttons that send fixed requests through
 * the model. The card's constructor builds the fixed widgets once, window lines included, and
 * binds showReport() to the report field. showReport() then fills those widgets, hides what has no
 * content and hands the capabilities to the keyed rows, which work by capability id. A click only
 * submits text; the card shows a new result when the report field changes.
 */
#include "views/tabs/agents/AgentsComputerUseCard.h"

#include "AppModel.h"
#include "views/tabs/CardParts.h"
#include "views/components/ElidingLabel.h"
#include "views/components/HealthRow.h"
#include "views/components/ModelBinder.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

// Builds the widgets empty and leaves the content to setCapability(), so a new row and an updated
// one are filled by the same code.
AgentsCapabilityRow::AgentsCapabilityRow(const ComputerUseCapability &capability, QWidget *parent)
    : QWidget(parent), m_symbol(new SymbolView(QString(), 13, ColorRole::secondary, this)),
      m_title(agents::label(TextStyle::caption, QFont::DemiBold, ColorRole::primary, 0, this)),
      m_detail(agents::label(TextStyle::caption2, std::nullopt, ColorRole::secondary, 2, this))
{
    // The same width for each symbol lines up the texts of rows that stand below one another.
    m_symbol->setFrame(QSize(18, m_symbol->sizeHint().height()));
    auto *texts = agents::stack(1);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    auto *row = agents::row(9);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    setLayout(row);
    setCapability(capability);
}

void AgentsCapabilityRow::setCapability(const ComputerUseCapability &capability)
{
    m_symbol->setSymbol(capability.systemImage);
    m_symbol->setColor(stateColor(capability.state));
    setTextIfChanged(m_title, capability.title);
    setTextIfChanged(m_detail, capability.detail);
}

ViewColor AgentsCapabilityRow::stateColor(ComputerUseCapability::State state)
{
    switch (state) {
    case ComputerUseCapability::State::ready: return NamedColor::green;
    case ComputerUseCapability::State::needsPermission: return NamedColor::orange;
    case ComputerUseCapability::State::confirmationRequired: return NamedColor::blue;
    case ComputerUseCapability::State::planned: return ColorRole::secondary;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new state is left out.
    return ColorRole::secondary;
}

// Members are initialized in the order the header declares them: m_report has to exist before the
// rows parented to it, and m_capabilityStack before m_capabilities, which receives it. Keep that
// order when adding members.
AgentsComputerUseCard::AgentsComputerUseCard(AppModel &model, QWidget *parent)
    : QWidget(parent), m_model(model),
      m_refresh(new StyledButton(u"Refresh"_s, u"arrow.clockwise"_s, ButtonStyle::automatic, this)),
      m_apps(new StyledButton(u"Apps"_s, u"macwindow.on.rectangle"_s, ButtonStyle::automatic, this)),
      m_report(new QWidget(this)),
      m_activeApp(new HealthRow(u"Active app"_s, QString(), ReadinessItem::State::ready, m_report)),
      m_permission(new HealthRow(u"Permission"_s, QString(), ReadinessItem::State::warning, m_report)),
      m_capabilityStack(agents::stack(12)),
      m_capabilities(
          m_capabilityStack, [](const ComputerUseCapability &c) { return c.id; },
          [this](const ComputerUseCapability &c) { return new AgentsCapabilityRow(c, m_report); },
          [](AgentsCapabilityRow *row, const ComputerUseCapability &c) { row->setCapability(c); }),
      m_windows(new QWidget(m_report))
{
    m_refresh->setObjectName(u"computerUseRefreshButton"_s);
    m_apps->setObjectName(u"computerUseAppsButton"_s);
    auto *buttons = agents::row();
    buttons->addWidget(m_refresh, 0, Qt::AlignVCenter);
    buttons->addWidget(m_apps, 0, Qt::AlignVCenter);
    buttons->addStretch(1);

    auto *windows = agents::stack(12);
    windows->addWidget(agents::divider(m_windows));
    ElidingLabel *heading = agents::label(TextStyle::caption, QFont::DemiBold, ColorRole::primary, 0, m_windows);
    heading->setText(u"Visible windows"_s);
    windows->addWidget(heading);
    // The lines are made once and reused for each report; showReport() relies on there being
    // exactly kMaxWindows of them.
    for (int i = 0; i < kMaxWindows; ++i) {
        ElidingLabel *line = agents::label(TextStyle::caption2, std::nullopt, ColorRole::secondary, 1, m_windows);
        windows->addWidget(line);
        m_windowLabels.append(line);
    }
    m_windows->setLayout(windows);

    auto *report = agents::stack(12);
    report->addWidget(m_activeApp);
    report->addWidget(m_permission);
    report->addLayout(m_capabilityStack);
    report->addWidget(m_windows);
    m_report->setLayout(report);

    auto *stack = agents::stack(12);
    stack->addLayout(buttons);
    stack->addWidget(m_report);
    setLayout(stack);

    connect(m_refresh, &QAbstractButton::clicked, this,
            [this] { m_model.submitUserText(u"Advanced computer use status."_s, {}); });
    connect(m_apps, &QAbstractButton::clicked, this, [this] { m_model.submitUserText(u"List running apps."_s, {}); });

    ModelBinder<AppModel> bind(&m_model, this);
    bind.on({AppModel::Field::computerUseReport}, [this] { showReport(); });
}

QStringList AgentsComputerUseCard::shownWindows() const
{
    QStringList titles;
    // isHidden() looks at the widget's own state, not at whether its parents are on screen, so the
    // titles can be read while the card itself is not showing.
    if (m_windows->isHidden())
        return titles;
    for (ElidingLabel *line : m_windowLabels) {
        if (!line->isHidden())
            titles.append(line->text());
    }
    return titles;
}

void AgentsComputerUseCard::showReport()
{
    const std::optional<AdvancedComputerUseReport> &report = m_model.computerUseReport();
    // Without a report the section is hidden and its widgets keep their earlier content until the
    // next report overwrites it.
    setVisibleIfChanged(m_report, report.has_value());
    if (!report)
        return;
    m_activeApp->setDetail(report->activeApp);
    m_permission->setDetail(report->accessibilityTrusted ? u"Accessibility enabled"_s : u"Accessibility needed"_s);
    m_permission->setState(report->accessibilityTrusted ? ReadinessItem::State::ready
                                                        : ReadinessItem::State::warning);
    m_capabilities.sync(report->capabilities);
    for (int i = 0; i < kMaxWindows; ++i) {
        const bool shown = i < report->visibleWindows.size();
        if (shown)
            setTextIfChanged(m_windowLabels[i], report->visibleWindows[i]);
        setVisibleIfChanged(m_windowLabels[i], shown);
    }
    // Takes the divider and the heading along, as they are children of m_windows.
    setVisibleIfChanged(m_windows, !report->visibleWindows.isEmpty());
}

} // namespace tavro
