/*
 * Lists the connector profiles under a status line and lets a row ask the model to check or switch
 * its connector. The card binds two model fields: the status text goes to its label, and the
 * connector list goes to the keyed rows, which build a row or pass the new profile to
 * setProfile(). A row changes nothing itself on a click; it hands its profile to the model, and
 * its display changes when setProfile() is called again.
 */
#include "views/tabs/agents/AgentsMCPConnectorsCard.h"

#include "AppModel.h"
#include "views/tabs/CardParts.h"
#include "views/components/ElidingLabel.h"
#include "views/components/ModelBinder.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

AgentsMCPConnectorRow::AgentsMCPConnectorRow(AppModel &model, const MCPConnectorProfile &profile, QWidget *parent)
    : QWidget(parent), m_model(model), m_risk(new SymbolView(QString(), 13, NamedColor::green, this)),
      m_name(agents::label(TextStyle::caption, QFont::DemiBold, ColorRole::primary, 0, this)),
      m_detail(agents::label(TextStyle::caption2, std::nullopt, ColorRole::secondary, 0, this)),
      m_notes(agents::label(TextStyle::caption2, std::nullopt, ColorRole::secondary, 2, this)),
      m_tools(agents::label(TextStyle::caption2, std::nullopt, ColorRole::accent, 1, this)),
      m_status(agents::label(TextStyle::caption2, QFont::DemiBold, ColorRole::secondary, 1, this)),
      m_check(agents::symbolButton(u"checkmark.seal"_s, this)), m_switch(agents::symbolButton(u"power.circle"_s, this))
{
    m_risk->setFrame(QSize(22, m_risk->sizeHint().height()));
    // Keeps the status at the width it asks for, so the texts, which alone have a stretch factor,
    // take the remaining space.
    m_status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_check->setObjectName(u"checkConnectorButton"_s);
    m_switch->setObjectName(u"toggleConnectorButton"_s);
    // No tooltip; screen readers still need a name for a symbol-only button.
    m_check->setAccessibleName(u"Check connector"_s);
    m_switch->setAccessibleName(u"Switch connector"_s);

    auto *texts = agents::stack(3);
    texts->addWidget(m_name);
    texts->addWidget(m_detail);
    texts->addWidget(m_notes);
    texts->addWidget(m_tools);

    auto *row = agents::row(10);
    row->addWidget(m_risk, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addWidget(m_status, 0, Qt::AlignTop);
    row->addWidget(m_check, 0, Qt::AlignTop);
    row->addWidget(m_switch, 0, Qt::AlignTop);
    setLayout(row);

    // The lambdas read m_profile at the time of the click, so they send the profile last given to
    // setProfile() and need no new connection after an update.
    connect(m_check, &QAbstractButton::clicked, this, [this] { m_model.checkMCPConnector(m_profile); });
    connect(m_switch, &QAbstractButton::clicked, this, [this] { m_model.toggleMCPConnector(m_profile); });

    setProfile(profile);
}

void AgentsMCPConnectorRow::setProfile(const MCPConnectorProfile &profile)
{
    m_profile = profile;
    m_risk->setSymbol(riskSymbol(profile.risk));
    m_risk->setColor(riskColor(profile.risk));
    setTextIfChanged(m_name, profile.name);
    // For a subtitle "Files" the line starts "Files • ", followed by the transport, another bullet
    // and the risk level after the word "risk".
    setTextIfChanged(m_detail, profile.subtitle + agents::bullet() + toText(profile.transport) + agents::bullet() +
                                   u"risk "_s + toText(profile.risk));
    setTextIfChanged(m_notes, profile.notes);
    // A missing list and an empty one both become an empty list, and the line is then hidden
    // rather than left as a bare prefix. Two tools "a" and "b" read "Enabled tools: a, b".
    const QStringList tools = profile.enabledTools.value_or(QStringList());
    setTextIfChanged(m_tools, u"Enabled tools: "_s + tools.join(u", "_s));
    setVisibleIfChanged(m_tools, !tools.isEmpty());
    setTextIfChanged(m_status, toText(profile.status));
    // The word's colour says whether the connector is on, whatever its status.
    m_status->setTextColor(profile.isEnabled ? ViewColor(NamedColor::green) : ViewColor(ColorRole::secondary));
    // A filled symbol means on, an outlined one off; the flag is the same one that colours the
    // status.
    m_switch->setSymbol(profile.isEnabled ? u"power.circle.fill"_s : u"power.circle"_s);
}

// Each level has a symbol of its own, so the risk can be told without relying on the colour from
// riskColor().
QString AgentsMCPConnectorRow::riskSymbol(MCPConnectorProfile::Risk risk)
{
    switch (risk) {
    case MCPConnectorProfile::Risk::low: return u"link.circle"_s;
    case MCPConnectorProfile::Risk::medium: return u"point.3.connected.trianglepath.dotted"_s;
    case MCPConnectorProfile::Risk::high: return u"exclamationmark.shield"_s;
    }
    return u"link.circle"_s;
}

NamedColor AgentsMCPConnectorRow::riskColor(MCPConnectorProfile::Risk risk)
{
    switch (risk) {
    case MCPConnectorProfile::Risk::low: return NamedColor::green;
    case MCPConnectorProfile::Risk::medium: return NamedColor::orange;
    case MCPConnectorProfile::Risk::high: return NamedColor::red;
    }
    // Matches the fallback of riskSymbol(), so symbol and colour agree for a value outside the
    // enumerators too.
    return NamedColor::green;
}

// m_rows is given m_stack while it is being constructed, so the class has to declare m_stack ahead
// of it.
AgentsMCPConnectorsCard::AgentsMCPConnectorsCard(AppModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_stack(agents::stack(12)),
      m_status(agents::label(TextStyle::caption, std::nullopt, ColorRole::secondary, 0, this)),
      m_rows(
          m_stack, [](const MCPConnectorProfile &p) { return p.id; },
          [this](const MCPConnectorProfile &p) { return new AgentsMCPConnectorRow(m_model, p, this); },
          [](AgentsMCPConnectorRow *row, const MCPConnectorProfile &p) { row->setProfile(p); }, 1)
{
    m_status->setObjectName(u"mcpStatus"_s);
    m_stack->addWidget(m_status);
    setLayout(m_stack);

    ModelBinder<AppModel> bind(&m_model, this);
    bind.text(m_status, AppModel::Field::mcpStatusText, [this] { return m_model.mcpStatusText(); });
    bind.on({AppModel::Field::mcpConnectors}, [this] { m_rows.sync(m_model.mcpConnectors()); });
}

} // namespace tavro
