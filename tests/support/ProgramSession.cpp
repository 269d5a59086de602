/*
 * Gives a test a throwaway session and starts the built program in it. The session's constructor
 * makes the folders and, if asked, the bus; environment() turns them into variables that
 * ProgramRun hands to the process. The run gathers stdout and stderr in one buffer, which waitFor
 * and waitForEnd add to. A session must outlive its runs, because its folder and bus go with it.
 */
#include "support/ProgramSession.h"

#include "services/LogStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {

ProgramSession::ProgramSession(Bus bus, bool onDisplay)
    : m_unreachableBus(bus == Bus::unreachable)
    , m_onDisplay(onDisplay)
{
    // The XDG specification wants the runtime folder open to its owner alone, mode 0700, so
    // permissions are narrowed once it exists.
    QDir(m_home.path()).mkpath(u"run"_s);
    QFile::setPermissions(m_home.filePath(u"run"_s),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (bus == Bus::own)
        m_bus = std::make_unique<PrivateBus>(m_home.path());
}

// Members are destroyed in reverse order, so the bus daemon is stopped before m_home, which holds
// its socket and configuration, is removed.
ProgramSession::~ProgramSession() = default;

bool ProgramSession::busRuns() const
{
    return m_bus && !m_bus->address().isEmpty();
}

QString ProgramSession::busAddress() const
{
    return busRuns() ? m_bus->address() : QString();
}

QProcessEnvironment ProgramSession::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, m_home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
    env.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u"data"_s));
    env.insert(u"XDG_CACHE_HOME"_s, m_home.filePath(u"cache"_s));
    env.insert(u"XDG_RUNTIME_DIR"_s, m_home.filePath(u"run"_s));
    // An own bus whose daemon did not start gets "disabled:" too, rather than the address
    // inherited from the user's session.
    const QString noBus = m_unreachableBus ? u"unix:path="_s + m_home.filePath(u"no-bus"_s) : u"disabled:"_s;
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, busRuns() ? busAddress() : noBus);
    env.insert(u"QT_LOGGING_RULES"_s, u"tavro.shell.info=true"_s);
    env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
    // An inherited address would lead to the user's accessibility bus, past the session bus set
    // above.
    env.remove(u"AT_SPI_BUS_ADDRESS"_s);
    if (m_onDisplay) {
        env.remove(u"QT_QPA_PLATFORM"_s);
    } else {
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.remove(u"DISPLAY"_s);
    }
    return env;
}

QStringList ProgramSession::logMessages() const
{
    QFile log(LogStore::applicationFolderIn(m_home.filePath(u"data"_s)) + u"/"_s + LogStore::kFileName);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList messages;
    // A log that is not valid JSON parses to a null document, whose array is empty, so the result
    // is an empty list.
    for (const QJsonValue &entry : QJsonDocument::fromJson(log.readAll()).array())
        messages.append(entry.toObject()[u"message"_s].toString());
    return messages;
}

QString ProgramRun::programPath()
{
    const QString given = qEnvironmentVariable("TAVRO_EXECUTABLE");
    if (!given.isEmpty())
        return given;
    return QCoreApplication::applicationDirPath() + u"/../tavro"_s;
}

bool ProgramRun::programBuilt()
{
    return QFileInfo(programPath()).isExecutable();
}

ProgramRun::ProgramRun(const ProgramSession &session)
{
    m_process.setProcessEnvironment(session.environment());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(programPath(), {});
    m_process.waitForStarted(30'000);
}

ProgramRun::~ProgramRun()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool ProgramRun::waitFor(QByteArrayView line)
{
    const QDeadlineTimer deadline(90'000);
    // The 90 seconds cover the whole wait: after 30 are spent, the next read may take 60.
    // Searching the whole buffer finds a line split over two reads, and one that an earlier call
    // already took in.
    while (!m_output.contains(line) && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(int(deadline.remainingTime()));
        m_output += m_process.readAll();
    }
    // Picks up what was written just before the process ended, since its end stops the loop.
    m_output += m_process.readAll();
    return m_output.contains(line);
}

bool ProgramRun::waitForEnd()
{
    // A run that ended while its output was awaited has ended already.
    const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(90'000);
    m_output += m_process.readAll();
    return ended && m_process.exitStatus() == QProcess::NormalExit;
}

void ProgramRun::signal(int number)
{
    ::kill(pid_t(m_process.processId()), number);
}

} // namespace tavro::test
