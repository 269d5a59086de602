#pragma once

#include "models/VoiceProviderProfile.h"

#include <QList>
#include <QStringView>

namespace tavro {

// The built-in, ordered table of speech providers. The first row is the fallback.
class VoiceProviderCatalog {
public:
    VoiceProviderCatalog() = delete;

    // The seven rows, in table order; built once, on first use.
    static const QList<VoiceProviderProfile> &providers();

    // The first row whose id equals the text exactly, else the first row.
    static const VoiceProviderProfile &provider(QStringView id);
};

} // namespace tavro
