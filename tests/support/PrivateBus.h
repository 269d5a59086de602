#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tavro::test {

// A session bus daemon of a test's own. Only the desktop services it is given by name
// ("org.a11y.Bus") start on demand, from the system's own service files, in the daemon's
// `environment`; without any nothing does: no Secret Service, no accessibility bus.
class PrivateBus {
public:
    // The daemon's configuration, service files and socket go in `folder`, which must
    // outlive it.
    explicit PrivateBus(const QString &folder, const QStringList &services = {},
                        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        QByteArray serviceDir;
        if (!services.isEmpty()) {
            const QString dir = folder + QStringLiteral("/services");
            QDir().mkpath(dir);
            for (const QString &name : services)
                QFile::copy(QStringLiteral("/usr/share/dbus-1/services/") + name + QStringLiteral(".service"),
                            dir + u'/' + name + QStringLiteral(".service"));
            serviceDir = "<servicedir>" + dir.toUtf8() + "</servicedir>";
        }
        QFile config(folder + QStringLiteral("/bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" +
                     folder.toUtf8() + "</listen>" + serviceDir +
                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                     "</busconfig>\n");
        config.close();
        m_daemon.setProcessEnvironment(environment);
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead(10'000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    // The services it started end with it, as they do when a session ends.
    ~PrivateBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Empty when the daemon did not start.
    const QString &address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace tavro::test
