#pragma once

#include "platform/Screens.h"

#include <memory>

namespace tavro {

class X11Display;

// The pointer and the screens through QCursor and QScreen (needs a QGuiApplication),
// converted from Qt's top-left coordinates to screen points. With an X display of our
// own the pointer is read there: Qt's connection hands every reply across its event
// thread, which costs more than the read itself sixty times a second.
class QtScreens final : public Screens {
public:
    explicit QtScreens(std::shared_ptr<const X11Display> display = nullptr);
    ~QtScreens() override;

    QPointF mouseLocation() const override;
    QList<Screen> screens() const override;

private:
    std::shared_ptr<const X11Display> m_display;
};

} // namespace tavro
