#pragma once

#include <QString>

namespace tavro {

// Key statuses the model publishes; the screens compare them to tell a stored key.
inline const QString kProviderKeySavedStatus = QStringLiteral("API key saved in keyring");
inline const QString kVoiceKeySavedStatus = QStringLiteral("Voice API key saved in keyring");
// A key saved by an earlier version whose address is not known any more: it is not sent.
inline const QString kProviderKeyOriginUnknownStatus =
    QStringLiteral("Save the API key again: the address it was saved for is not known, so it is not sent.");
inline const QString kVoiceKeyOriginUnknownStatus =
    QStringLiteral("Save the voice API key again: the address it was saved for is not known, so it is not sent.");
// Both key statuses until the keyring answers at start-up.
inline const QString kCheckingKeyringStatus = QStringLiteral("Checking the keyring...");
// What a key read says when the keyring keeps silent past its limit, as it does while its
// unlock prompt waits or when it hangs.
inline const QString kKeyringSilentStatus =
    QStringLiteral("The keyring has not answered. If it asks to be unlocked, unlock it; if it stays silent, restart "
                   "it or log out and back in, then try again.");
// The provider id of the desktop's own voice.
inline const QString kSystemVoiceProviderID = QStringLiteral("macos");

} // namespace tavro
