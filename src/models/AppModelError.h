#pragma once

#include <QString>

namespace tavro {

// A failure the application model makes itself: a domain "TavroAgent.<Area>", a small
// code from 1, and the text shown to the user unchanged.
struct AppModelError {
    QString domain;
    int code = 1;
    QString description;

    QString message() const { return description; }
    bool operator==(const AppModelError &) const = default;
};

} // namespace tavro
