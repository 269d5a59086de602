#pragma once

#include "platform/Defaults.h"

#include <QString>
#include <QStringView>

namespace tavro {

// Where a saved key may be sent: the scheme, host and port of an address, as
// "https://api.example.com:443". An address that cannot carry a request gives an empty
// origin, which no address matches.
QString keyOrigin(QStringView baseAddress);

// Whether a key saved for `origin` may go to `baseAddress`.
bool keyBelongsTo(const QString &origin, QStringView baseAddress);

// The origin stored beside the key of `account` or, for a key saved before origins were
// kept, the origin of the address the stored configuration names. Anything but a text
// stored there reads as no origin stored.
QString storedKeyOrigin(const Defaults &defaults, const QString &account, QStringView savedBaseAddress);
void storeKeyOrigin(Defaults &defaults, const QString &account, const QString &origin);

} // namespace tavro
