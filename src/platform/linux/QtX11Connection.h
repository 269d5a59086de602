#pragma once

#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace tavro {

// Qt's own X connection and the root window of its default screen: requests that concern
// Qt's windows, or whose events Qt's event loop must deliver, go there.
struct QtX11Connection {
    xcb_connection_t *connection = nullptr;
    std::uint32_t root = 0;
    int screenNumber = 0;
};

// No value when the application does not run on X.
std::optional<QtX11Connection> qtX11Connection();

} // namespace tavro
