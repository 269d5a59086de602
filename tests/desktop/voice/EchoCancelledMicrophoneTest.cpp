#include "platform/linux/PocketSphinxRecognizer.h"
#include "support/ChildTest.h"
#include "support/Desktop.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// pactl on the sound server of this process's environment, or of `environment`.
std::optional<QString> pactl(const QStringList &arguments,
                             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(u"pactl"_s, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The name of the source that this process records from, as the sound server lists it.
QString recordedSource()
{
    const auto sources = pactl({u"list"_s, u"short"_s, u"sources"_s});
    const auto outputs = pactl({u"list"_s, u"source-outputs"_s});
    if (!sources || !outputs)
        return {};
    const QString pid = QString::number(QCoreApplication::applicationPid());
    // Each output's block names its source by index, then its process among its properties.
    for (const QString &block : outputs->split(u"Source Output #"_s, Qt::SkipEmptyParts)) {
        if (!block.contains(u"application.process.id = \""_s + pid + u'"'))
            continue;
        const auto source = QRegularExpression(u"Source: (\\d+)"_s).match(block);
        if (!source.hasMatch())
            continue;
        for (const QString &line : sources->split(u'\n'))
            if (line.section(u'\t', 0, 0) == source.captured(1))
                return line.section(u'\t', 1, 1);
    }
    return {};
}

// A sound server of the test's own: an echo canceller loaded on scripts/test's server would
// take its microphone's sound from the tests after this one, and PulseAudio unloads a
// module only some time after it says so.
class OwnSoundServer {
public:
    OwnSoundServer()
    {
        if (!m_dir.isValid() || QStandardPaths::findExecutable(u"pulseaudio"_s).isEmpty())
            return;
        m_environment.insert(u"XDG_RUNTIME_DIR"_s, m_dir.path());
        m_environment.insert(u"PULSE_SERVER"_s, u"unix:"_s + m_dir.filePath(u"native"_s));
        // Off the session bus, where scripts/test's server holds PulseAudio's name.
        QProcessEnvironment serverEnvironment = m_environment;
        serverEnvironment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/tavro-no-bus"_s);
        serverEnvironment.remove(u"DISPLAY"_s);
        m_server.setProcessEnvironment(serverEnvironment);
        m_server.start(u"pulseaudio"_s, {u"--daemonize=no"_s, u"--exit-idle-time=-1"_s, u"--disallow-exit"_s, u"-n"_s,
                                         u"--use-pid-file=no"_s,
                                         u"--load=module-native-protocol-unix auth-anonymous=1 socket="_s +
                                             m_dir.filePath(u"native"_s),
                                         u"--log-target=file:"_s + m_dir.filePath(u"pulse.log"_s)});
        m_running = m_server.waitForStarted(10000) &&
                    QTest::qWaitFor([&] { return pactl({u"info"_s}, m_environment).has_value(); }, 10000);
    }
    ~OwnSoundServer()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
    bool isRunning() const { return m_running; }
    bool load(const QStringList &arguments)
    {
        return pactl(QStringList{u"load-module"_s} + arguments, m_environment).has_value();
    }
    // Runs this binary's child test against the server: capture must open `expected`.
    void expectCaptureFrom(const QString &expected)
    {
        QProcessEnvironment environment = m_environment;
        environment.insert(u"TAVRO_ECHO_CHILD_SOURCE"_s, expected);
        test::expectChildTestPasses(u"EchoCancelledMicrophoneChild.CaptureOpensTheSourceNamed"_s, environment);
    }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    QProcess m_server;
    bool m_running = false;
};

// Runs only inside the child process below, on the test's own sound server.
TEST(EchoCancelledMicrophoneChild, CaptureOpensTheSourceNamed)
{
    const QString expected = qEnvironmentVariable("TAVRO_ECHO_CHILD_SOURCE");
    if (expected.isEmpty())
        GTEST_SKIP() << "runs only as the child of EchoCancelledMicrophone.IsChosenWhereTheSoundServerHasOne";
    PocketSphinxRecognizer recognizer;
    recognizer.installTap([](const QByteArray &) {});
    ASSERT_TRUE(recognizer.startCapture().has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return recordedSource() == expected; }, 5000)) << recordedSource().toStdString();
    recognizer.stopCapture();
}

// Where the sound server offers the default microphone with the speakers' sound cancelled
// out, Live Talk listens on that; otherwise on the default microphone itself.
TEST(EchoCancelledMicrophone, IsChosenWhereTheSoundServerHasOne)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    if (QStandardPaths::findExecutable(u"pactl"_s).isEmpty())
        GTEST_SKIP() << "needs pactl";
    OwnSoundServer server;
    if (!server.isRunning())
        GTEST_SKIP() << "needs pulseaudio to start a sound server of the test's own";
    // A microphone that hears the room, as scripts/test's hears its null sink.
    ASSERT_TRUE(server.load({u"module-null-sink"_s, u"sink_name=room"_s}));
    ASSERT_TRUE(server.load({u"module-remap-source"_s, u"master=room.monitor"_s, u"source_name=microphone"_s}));
    ASSERT_TRUE(server.load({u"module-null-sink"_s, u"sink_name=speakers"_s}));
    server.expectCaptureFrom(u"microphone"_s);

    ASSERT_TRUE(server.load({u"module-echo-cancel"_s, u"source_master=microphone"_s, u"sink_master=speakers"_s}));
    server.expectCaptureFrom(u"microphone.echo-cancel"_s);
}

} // namespace
