/*
 * Shows the agent's tools as a grid of tiles that follows the model's list. The card gives its
 * tile container three functions: one reads a tool's id, one makes a tile and one refills a tile.
 * A handler on the agentTools field then passes the model's list to that container. A tile builds
 * its layout once and takes its tool's data through setTool(), both when it is made and when it is
 * refilled.
 */
#include "views/tabs/tasks/AgentToolRegistryCard.h"

#include "AppModel.h"
#include "views/components/AdaptiveGridLayout.h"
#include "views/tabs/CardParts.h"
#include "views/components/ElidingLabel.h"
#include "views/components/HistoryPill.h"
#include "views/components/ModelBinder.h"
#include "views/components/RiskPill.h"
#include "views/components/SectionHeader.h"
#include "views/components/StatusDot.h"
#include "views/components/StyledButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

// The grid gets owner as its parent, so that widget must exist first. The card relies on m_grid
// being declared before m_tiles, because members are initialised in the order of their
// declaration.
AdaptiveGridLayout *toolGrid(QWidget *owner)
{
    auto *grid =
        new AdaptiveGridLayout(AgentToolRegistryCard::kMinimumColumnWidth, std::nullopt, 10, 10, owner);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setGridAlignment(Qt::AlignHCenter);
    return grid;
}

// Available now or not: the dot and the status line share it.
NamedColor availabilityColor(bool enabled) { return enabled ? NamedColor::green : NamedColor::orange; }

} // namespace

// Orange is only a starting colour for the dot and the status line, since setTool() replaces it at
// the end. The blue and secondary colours of the two pills stay, because setTool() changes only
// their text.
AgentToolTile::AgentToolTile(const AgentToolDescriptor &tool, QWidget *parent)
    : InnerTile(parent), m_dot(new StatusDot(NamedColor::orange, this)),
      m_title(agents::label(TextStyle::caption, QFont::DemiBold, ColorRole::primary, 0, this)),
      m_risk(new RiskPill(tool.risk, this)),
      m_summary(agents::label(TextStyle::caption2, std::nullopt, ColorRole::secondary, 2, this)),
      m_toolset(new HistoryPill(QString(), NamedColor::blue, this)),
      m_permission(new HistoryPill(QString(), ColorRole::secondary, this)),
      m_status(agents::label(TextStyle::caption2, QFont::Medium, NamedColor::orange, 0, this))
{
    body()->setSpacing(8);
    auto *header = agents::row();
    header->addWidget(m_dot, 0, Qt::AlignVCenter);
    header->addWidget(m_title, 1, Qt::AlignVCenter);
    header->addWidget(m_risk, 0, Qt::AlignVCenter);
    body()->addLayout(header);
    body()->addWidget(m_summary);
    auto *pills = agents::row(6);
    pills->addWidget(m_toolset, 0, Qt::AlignVCenter);
    pills->addWidget(m_permission, 0, Qt::AlignVCenter);
    pills->addStretch(1);
    body()->addLayout(pills);
    body()->addWidget(m_status);
    setTool(tool);
}

void AgentToolTile::setTool(const AgentToolDescriptor &tool)
{
    // A refilled tile may have shown a tool in the other state, so the dot here and the status
    // line below are both recoloured: green when enabled, orange when not.
    m_dot->setColor(availabilityColor(tool.isEnabled));
    setTextIfChanged(m_title, tool.title);
    m_risk->setLevel(tool.risk);
    setTextIfChanged(m_summary, tool.summary);
    m_toolset->setText(tool.toolset);
    m_permission->setText(toText(tool.permission));
    // One line carries two facts, the tool's status and its confirmation policy, so a change in
    // either one rewrites the label.
    setTextIfChanged(m_status, tool.status + agents::bullet() + toText(tool.confirmationPolicy));
    m_status->setTextColor(availabilityColor(tool.isEnabled));
}

AgentToolRegistryCard::AgentToolRegistryCard(AppModel &model, QWidget *parent)
    : SettingsCard(parent), m_model(model),
      m_refresh(new StyledButton(u"Refresh"_s, u"arrow.clockwise"_s, ButtonStyle::automatic, this)),
      m_grid(new QWidget(this)),
      m_tiles(
          toolGrid(m_grid), [](const AgentToolDescriptor &t) { return t.id; },
          [this](const AgentToolDescriptor &t) { return new AgentToolTile(t, m_grid); },
          [](AgentToolTile *tile, const AgentToolDescriptor &t) { tile->setTool(t); })
{
    m_refresh->setObjectName(u"toolRegistryRefreshButton"_s);
    auto *header = agents::row();
    header->addWidget(new SectionHeader(u"Tool Registry"_s,
                                        u"Every action declares risk, permission, status, and confirmation rules."_s,
                                        this),
                      1, Qt::AlignVCenter);
    header->addWidget(m_refresh, 0, Qt::AlignVCenter);
    body()->addLayout(header);
    body()->addWidget(m_grid);
    // Taller than its content, the card keeps it at the top.
    body()->addStretch(1);

    // The click changes no tile itself. New tiles appear once the model reports agentTools and the
    // handler below runs.
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { m_model.refreshAgentTools(); });

    ModelBinder<AppModel> bind(&m_model, this);
    bind.on({AppModel::Field::agentTools}, [this] { m_tiles.sync(m_model.agentTools()); });
}

} // namespace tavro
