#pragma once

#include "models/ProviderProfile.h"

#include <QList>

#include <optional>

// The fixed, ordered catalog of chat providers. Never stored, never changed at run time.
namespace tavro::ProviderCatalog {

// The rows in the picker's order.
const QList<ProviderProfile> &providers();

// The first row whose id equals `id` exactly; the first row when none does.
const ProviderProfile &provider(const std::optional<QString> &id);

// The first row whose name equals `name` ignoring case; the custom row when none does.
const ProviderProfile &providerMatchingName(const QString &name);

} // namespace tavro::ProviderCatalog
