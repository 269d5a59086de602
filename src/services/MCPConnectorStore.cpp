/*
 * Loads tool-server profiles from one defaults key by laying the stored ones over the built-in
 * set, and saves the given list under the same key.
 */
#include "services/MCPConnectorStore.h"

#include "platform/DefaultsRecords.h"
#include "services/ConnectorOverlay.h"

namespace tavro {

MCPConnectorStore::MCPConnectorStore(Defaults &defaults, QString defaultsKey)
    : m_defaults(defaults)
    , m_defaultsKey(std::move(defaultsKey))
{
}

QList<MCPConnectorProfile> MCPConnectorStore::load() const
{
    // `stored` carries a load state as well as the items, and the state has to be checked before
    // the items are used.
    const auto stored = records::loadList<MCPConnectorProfile>(m_defaults, m_defaultsKey, MCPConnectorProfile::fromJson);
    if (!stored.isLoaded())
        return MCPConnectorProfile::defaults();
    return connectors::overlayOnBuiltIns(stored.items, MCPConnectorProfile::defaults());
}

void MCPConnectorStore::save(const QList<MCPConnectorProfile> &profiles)
{
    records::saveList(m_defaults, m_defaultsKey, profiles, [](const MCPConnectorProfile &p) { return p.toJson(); });
}

} // namespace tavro
