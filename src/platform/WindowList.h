#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tavro {

// One on-screen window. Missing facts are absent rather than guessed.
struct WindowInfo {
    std::optional<QString> ownerName;
    std::optional<QString> name;
    // 0 for ordinary application windows; docks, panels and overlays have another layer.
    std::optional<qint64> layer;

    bool operator==(const WindowInfo &) const = default;
};

// The windows on screen, front to back, without the desktop itself.
class WindowList {
public:
    virtual ~WindowList() = default;

    // No value when the list cannot be read.
    virtual std::optional<QList<WindowInfo>> onScreenWindows() = 0;
};

} // namespace tavro
