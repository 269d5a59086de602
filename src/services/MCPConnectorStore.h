#pragma once

#include "models/MCPConnectorProfile.h"
#include "platform/Defaults.h"

#include <QList>
#include <QString>

namespace tavro {

// Keeps the tool-server profiles under one defaults key, laid over the built-ins.
class MCPConnectorStore {
public:
    static inline const QString kDefaultsKey = QStringLiteral("tavro-agent-mcp-connectors-v1");

    MCPConnectorStore(Defaults &defaults, QString defaultsKey);

    const QString &defaultsKey() const { return m_defaultsKey; }

    // The stored profiles over the built-ins; the built-ins alone when nothing readable is
    // stored (an unreadable value is set aside first).
    QList<MCPConnectorProfile> load() const;
    void save(const QList<MCPConnectorProfile> &profiles);

private:
    Defaults &m_defaults;
    const QString m_defaultsKey;
};

} // namespace tavro
