#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tavro::test {

// Held by a desktop test that moves the focus or the pointer, so two of them started at
// once by the test runner do not type into each other's windows.
class DesktopInputLock {
public:
    DesktopInputLock()
    {
        const QByteArray display = qgetenv("DISPLAY").replace(':', '_').replace('/', '_');
        const QByteArray path = QFile::encodeName(QDir::tempPath()) + "/tavro-desktop-input" + display + ".lock";
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~DesktopInputLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DesktopInputLock(const DesktopInputLock &) = delete;
    DesktopInputLock &operator=(const DesktopInputLock &) = delete;

private:
    int m_fd = -1;
};

} // namespace tavro::test
