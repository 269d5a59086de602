/*
 * Switches the login item on or off and hands its result, error included, back to the caller
 * unchanged.
 */
#include "services/LaunchAtLoginService.h"

namespace tavro {

LaunchAtLoginService::LaunchAtLoginService(LoginItem &loginItem)
    : m_loginItem(loginItem)
{
}

std::expected<void, LoginItemError> LaunchAtLoginService::setEnabled(bool enabled)
{
    return enabled ? m_loginItem.registerItem() : m_loginItem.unregisterItem();
}

} // namespace tavro
