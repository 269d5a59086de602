#include "AppModel.h"

#include "services/AgentToolCatalog.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

void AppModel::refreshAgentTools()
{
    AgentToolCatalog::Setup setup;
    setup.hasProvider = m_apiKeyStatus == u"API key saved in Keychain"_s && !m_providerConfig.modelName.isEmpty();
    setup.accessibilityReady = m_computerControlStatus.startsWith(u"Ready"_s);
    setup.screenRecordingReady = m_screenRecordingPermissionState == ReadinessItem::State::ready;
    setup.mcpEnabledCount = int(std::ranges::count_if(m_mcpConnectors, &MCPConnectorProfile::isEnabled));
    setup.socialEnabledCount = int(std::ranges::count_if(m_socialConnectors, &SocialConnectorProfile::isEnabled));
    assign(Field::agentTools, m_agentTools, AgentToolCatalog::descriptors(setup));
}

} // namespace tavro
