#pragma once

#include "platform/GlobalShortcuts.h"
#include "platform/linux/X11ShortcutKeys.h"

#include <QAbstractNativeEventFilter>

struct xcb_connection_t;

namespace tavro {

// The shortcuts as passive key grabs on the root window, made on Qt's own X connection so
// that the presses arrive through Qt's event loop (a native event filter). Only the grabbed
// combinations ever reach it; their presses and releases go to no other window.
class X11GlobalShortcuts final : public GlobalShortcuts, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11GlobalShortcuts(QObject *parent = nullptr);
    ~X11GlobalShortcuts() override;

    QList<ShortcutGrab> install() override;
    void remove() override;

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    QList<ShortcutCommand> m_grabbed;
    bool m_filterInstalled = false;
    x11keys::HeldKeys m_held;
};

} // namespace tavro
