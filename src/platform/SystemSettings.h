#pragma once

#include <QUrl>

namespace tavro {

// The desktop's settings program, opened at the pane an address names.
class SystemSettings {
public:
    virtual ~SystemSettings() = default;

    // Nothing opens where the desktop has no such pane or no settings program; the
    // outcome is not reported back.
    virtual void open(const QUrl &address) = 0;
};

} // namespace tavro
