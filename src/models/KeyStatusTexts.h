#pragma once

#include <QString>

namespace tavro {

// Key statuses the model publishes; the screens compare them to tell a stored key.
inline const QString kProviderKeySavedStatus = QStringLiteral("API key saved in keyring");
inline const QString kVoiceKeySavedStatus = QStringLiteral("Voice API key saved in keyring");
// Both key statuses until the keyring answers at start-up.
inline const QString kCheckingKeyringStatus = QStringLiteral("Checking the keyring...");
// Both key statuses while the keyring keeps silent at start-up, as it does while its unlock
// prompt waits or when it hangs.
inline const QString kKeyringSilentStatus =
    QStringLiteral("The keyring has not answered. If it is locked, unlock it; if no keyring is running, install or "
                   "start one such as GNOME Keyring or KWallet.");
// The provider id of the desktop's own voice.
inline const QString kSystemVoiceProviderID = QStringLiteral("macos");

} // namespace tavro
