#pragma once

#include "models/VoiceTurnSettings.h"
#include "platform/Defaults.h"

#include <QString>

namespace tavro {

// Keeps the Live Talk settings, always in their normalized form, in the user's defaults.
class VoiceTurnSettingsStore {
public:
    static QString defaultDefaultsKey() { return QStringLiteral("tavro-agent-voice-turn-settings"); }

    explicit VoiceTurnSettingsStore(Defaults &defaults, QString defaultsKey = defaultDefaultsKey());

    const QString defaultsKey;

    // The stored settings normalized, or the defaults when nothing readable is stored.
    VoiceTurnSettings load() const;
    // Stores the normalized form of the settings; the caller's value is unchanged.
    void save(const VoiceTurnSettings &settings);

private:
    Defaults &m_defaults;
};

} // namespace tavro
