#pragma once

#include "platform/LoginItem.h"

#include <QList>

#include <optional>

namespace tavro::test {

// A login item whose status follows the calls, and that can be told to fail.
class FakeLoginItem final : public LoginItem {
public:
    LoginItemStatus current = LoginItemStatus::notRegistered;
    std::optional<LoginItemError> failure;
    QList<bool> calls; // true: register, false: unregister

    LoginItemStatus status() const override { return current; }
    std::expected<void, LoginItemError> registerItem() override { return change(true); }
    std::expected<void, LoginItemError> unregisterItem() override { return change(false); }

private:
    std::expected<void, LoginItemError> change(bool enable)
    {
        calls.append(enable);
        if (failure)
            return std::unexpected(*failure);
        current = enable ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
        return {};
    }
};

} // namespace tavro::test
