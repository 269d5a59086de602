#pragma once

#include "core/EnumText.h"

#include <QString>

#include <expected>

namespace tavro {

// Whether the application opens when the user logs in.
enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

template <>
struct EnumTexts<LoginItemStatus> {
    static constexpr std::array<std::u16string_view, 4> texts{u"notRegistered", u"enabled", u"requiresApproval",
                                                              u"notFound"};
};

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
