/*
 * Builds the agents tab as one ScreenFrame with a titled section for each of six cards. The tab
 * only assembles: it passes the AppModel to the cards' constructors and sets up no bindings of its
 * own, so a change in the model does not pass through this class. The card pointers are kept as
 * members after the cards have gone into their sections.
 */
#include "views/tabs/agents/AgentsTabView.h"

#include "views/tabs/agents/AgentsComputerUseCard.h"
#include "views/tabs/agents/AgentsMCPConnectorsCard.h"
#include "views/tabs/agents/AgentsRoutinesCard.h"
#include "views/tabs/agents/AgentsSkillsCard.h"
#include "views/tabs/agents/AgentsSocialConnectorsCard.h"
#include "views/tabs/agents/AgentsSwarmCard.h"
#include "views/tabs/ScreenFrame.h"
#include "views/components/SettingsCard.h"

#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

// Returns the card with its concrete type, so the result can be assigned to a typed member without
// a cast. The cards arrive without a parent; adding one to its section is what brings it into the
// widget tree, where Qt deletes it with its parent.
template <class Card>
Card *addCard(ScreenFrame *frame, const QString &title, const QString &subtitle, Card *card)
{
    frame->addSection(title, subtitle)->addWidget(card);
    return card;
}

} // namespace

AgentsTabView::AgentsTabView(AppModel &model, QWidget *parent) : QWidget(parent), m_frame(new ScreenFrame(this))
{
    setObjectName(u"agentsTab"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    m_routines = addCard(m_frame, u"Routines"_s, u"Local scheduled tasks. Tavro asks before a routine runs."_s,
                         new AgentsRoutinesCard(model));
    m_skills = addCard(m_frame, u"Skills"_s, u"Reusable Tavro abilities inspired by SKILL packages."_s,
                       new AgentsSkillsCard(model));
    // The 30 in this subtitle is fixed text, while the card's own count follows the model's list.
    m_swarm = addCard(m_frame, u"Agent Swarm"_s,
                      u"30 internal specialists split bigger requests, work in parallel, and merge into one safe plan."_s,
                      new AgentsSwarmCard(model));
    m_mcp = addCard(m_frame, u"MCP Connectors"_s,
                    u"Connector settings are local. External tools still need explicit permission."_s,
                    new AgentsMCPConnectorsCard(model));
    m_social = addCard(m_frame, u"Social Connectors"_s,
                       u"Remote approvals and notifications for Telegram, WhatsApp, Slack, Discord, and Email."_s,
                       new AgentsSocialConnectorsCard(model));
    m_computerUse = addCard(m_frame, u"Advanced Computer Use"_s,
                            u"Native desktop control with confirmation, pause, and hard safety blocks."_s,
                            new AgentsComputerUseCard(model));
}

} // namespace tavro
