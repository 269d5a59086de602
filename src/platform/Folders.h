#pragma once

#include <QString>

namespace tavro {

// The user's standard folders. Each is an absolute path, or empty when the platform
// names no such folder.
class Folders {
public:
    virtual ~Folders() = default;

    virtual QString documents() const = 0;
    // Where applications keep their own data; the assistant's folder goes inside it.
    virtual QString applicationSupport() const = 0;
    // Shared by every user of the machine.
    virtual QString temporary() const = 0;
};

} // namespace tavro
