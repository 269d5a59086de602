#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tavro {

// One application with windows on the desktop.
struct RunningApplication {
    qint64 processId = 0;
    // The name shown to the user; absent when none is known.
    std::optional<QString> localizedName;
    // The backend's own handle (for X11 the application's most recent top-level window).
    quint64 handle = 0;

    bool operator==(const RunningApplication &) const = default;
};

// The application the user works in, the running applications and bringing one to the front.
class RunningApplications {
public:
    virtual ~RunningApplications() = default;

    // The application the user was in: the most recently active one that is not this
    // process. Asking the assistant makes its own window active, so that window is never
    // the one the user means.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // The application whose window holds the keyboard focus now, this process included;
    // no value when no application's window has it.
    virtual std::optional<RunningApplication> focusedApplication() = 0;
    // In the desktop's order (oldest first).
    virtual QList<RunningApplication> runningApplications() = 0;
    // Brings all of the application's windows forward and makes it active, whatever
    // application is active now. False when the desktop refused.
    virtual bool activate(const RunningApplication &application) = 0;

    // A moment on the desktop's own clock (for X11 the server's milliseconds, which wrap
    // around), to tell what the user did after it; no value when it cannot be read.
    virtual std::optional<quint32> desktopTime() = 0;
    // When the user last pressed a key or a button in one of the application's windows, on
    // the same clock; no value when its windows do not say.
    virtual std::optional<quint32> lastUserInput(const RunningApplication &application) = 0;
};

// Whether the moment `later` comes after `earlier` on the desktop's wrapping clock.
inline bool isAfter(quint32 later, quint32 earlier)
{
    return later != earlier && quint32(later - earlier) < 0x80000000U;
}

} // namespace tavro
