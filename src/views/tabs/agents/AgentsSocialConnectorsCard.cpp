/*
 * Shows a status text, one row per social connector and a fixed note. The status text and the rows
 * are bound to separate model fields, so either can change alone, while the note is set once. A
 * sync matches rows to connectors by id and either builds a SocialConnectorRow or hands the new
 * profile to the existing one.
 */
#include "views/tabs/agents/AgentsSocialConnectorsCard.h"

#include "AppModel.h"
#include "views/tabs/CardParts.h"
#include "views/components/ElidingLabel.h"
#include "views/components/ModelBinder.h"

#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

AgentsSocialConnectorsCard::AgentsSocialConnectorsCard(AppModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_stack(agents::stack(12)),
      m_status(agents::label(TextStyle::caption, std::nullopt, ColorRole::secondary, 0, this)),
      m_note(agents::label(TextStyle::caption2, std::nullopt, NamedColor::orange, 0, this)),
      m_rows(
          m_stack, [](const SocialConnectorProfile &p) { return p.id; },
          [this](const SocialConnectorProfile &p) { return new SocialConnectorRow(m_model, p, this); },
          [](SocialConnectorRow *row, const SocialConnectorProfile &p) { row->setConnector(p); }, 1)
{
    m_status->setObjectName(u"socialStatus"_s);
    m_note->setText(u"Tavro will not send, post, or message externally without explicit confirmation. These "
                    u"connectors are for approvals, notifications, and future remote command surfaces."_s);
    m_stack->addWidget(m_status);
    // Added second, yet it ends up last: rows are inserted from index 1, so with two connectors
    // the order is status, row, row, note.
    m_stack->addWidget(m_note);
    setLayout(m_stack);

    ModelBinder<AppModel> bind(&m_model, this);
    bind.text(m_status, AppModel::Field::socialStatusText, [this] { return m_model.socialStatusText(); });
    bind.on({AppModel::Field::socialConnectors}, [this] { m_rows.sync(m_model.socialConnectors()); });
}

} // namespace tavro
