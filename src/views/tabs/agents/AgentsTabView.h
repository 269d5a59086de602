#pragma once

#include <QWidget>

namespace tavro {

class AgentsComputerUseCard;
class AgentsMCPConnectorsCard;
class AgentsRoutinesCard;
class AgentsSkillsCard;
class AgentsSocialConnectorsCard;
class AgentsSwarmCard;
class AppModel;
class ScreenFrame;

// The Agents tab: one scrolling page of six titled cards (routines, skills, the agent
// swarm, MCP and messaging connectors, advanced computer use). It keeps nothing of its
// own; made when the tab is selected, dropped when another is.
class AgentsTabView : public QWidget {
    Q_OBJECT
public:
    explicit AgentsTabView(AppModel &model, QWidget *parent = nullptr);

    ScreenFrame *frame() const { return m_frame; }
    AgentsRoutinesCard *routinesCard() const { return m_routines; }
    AgentsSkillsCard *skillsCard() const { return m_skills; }
    AgentsSwarmCard *swarmCard() const { return m_swarm; }
    AgentsMCPConnectorsCard *mcpCard() const { return m_mcp; }
    AgentsSocialConnectorsCard *socialCard() const { return m_social; }
    AgentsComputerUseCard *computerUseCard() const { return m_computerUse; }

private:
    ScreenFrame *m_frame;
    AgentsRoutinesCard *m_routines;
    AgentsSkillsCard *m_skills;
    AgentsSwarmCard *m_swarm;
    AgentsMCPConnectorsCard *m_mcp;
    AgentsSocialConnectorsCard *m_social;
    AgentsComputerUseCard *m_computerUse;
};

} // namespace tavro
