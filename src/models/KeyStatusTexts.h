#pragma once

#include <QString>

namespace tavro {

// Key statuses the model publishes; the screens compare them to tell a stored key.
inline const QString kProviderKeySavedStatus = QStringLiteral("API key saved in keyring");
inline const QString kVoiceKeySavedStatus = QStringLiteral("Voice API key saved in keyring");
// The provider id of the desktop's own voice.
inline const QString kSystemVoiceProviderID = QStringLiteral("macos");

} // namespace tavro
