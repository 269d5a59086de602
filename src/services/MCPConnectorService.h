#pragma once

#include "models/MCPConnectorProfile.h"

#include <QList>
#include <QString>

namespace tavro {

// Checks tool-server profiles locally and describes them. It never runs a profile's
// command and never touches the network.
class MCPConnectorService {
public:
    static QString statusReport(const QList<MCPConnectorProfile> &connectors);
    // enabled when the profile names what it needs (a command, or an address); else
    // needsConfiguration. Reads neither the switch nor the current status.
    static MCPConnectorProfile::Status validationStatus(const MCPConnectorProfile &profile);
};

} // namespace tavro
