#pragma once

#include "models/SocialConnectorProfile.h"

#include <QList>
#include <QString>

namespace tavro {

// Checks messaging profiles locally and describes them. It never touches the network
// or the keychain.
class SocialConnectorService {
public:
    static QString statusReport(const QList<SocialConnectorProfile> &connectors);
    // planned stays planned; connected when a destination is set and there is a usable
    // webhook address or a saved secret; else needsSetup. Does not read the switch.
    static SocialConnectorProfile::Status validationStatus(const SocialConnectorProfile &profile);
    // A webhook address is a credential: this is the most a log line, status text or
    // diagnostics report may show of it (its scheme and host).
    static QString maskedAddress(const QString &webhookURL);
};

} // namespace tavro
