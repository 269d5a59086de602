#include "AppServices.h"

#include "platform/linux/SettingsDefaults.h"

namespace tavro {

AppServices::AppServices()
    : m_clock(std::make_unique<SystemClock>())
    , m_defaults(std::make_unique<SettingsDefaults>())
{
}

AppServices::~AppServices() = default;

} // namespace tavro
