#pragma once

#include "platform/LoginItem.h"

#include <expected>

namespace tavro {

// Switches the application's login item. The caller reads the status back itself.
class LaunchAtLoginService {
public:
    explicit LaunchAtLoginService(LoginItem &loginItem);

    std::expected<void, LoginItemError> setEnabled(bool enabled);
    LoginItemStatus status() const { return m_loginItem.status(); }

private:
    LoginItem &m_loginItem;
};

} // namespace tavro
