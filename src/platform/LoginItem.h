#pragma once

#include <QString>

#include <expected>

namespace tavro {

// Whether the application opens when the user logs in.
enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

// A failure of the system's login-item registration, with its own description.
struct LoginItemError {
    QString description;
    QString message() const { return description; }
    bool operator==(const LoginItemError &) const = default;
};

// The login item of this application.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    virtual LoginItemStatus status() const = 0;
    virtual std::expected<void, LoginItemError> registerItem() = 0;
    virtual std::expected<void, LoginItemError> unregisterItem() = 0;
};

} // namespace tavro
