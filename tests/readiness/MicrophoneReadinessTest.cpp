#include "platform/linux/LinuxPermissionProbe.h"

#include "support/ModelHarness.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using State = ReadinessItem::State;
using Authorization = SpeechRecognizer::Authorization;

const QString kNoMicrophone = u"No microphone found. Choose one in the desktop's sound settings."_s;

// Readiness and the permission doctor read these two rows: speech recognition counts as
// ready only when listening could start now.
TEST(MicrophoneReadiness, SpeechIsReadyOnlyWhenTheRecognizerCanHearSomething)
{
    const struct {
        const char *name;
        bool microphone;
        bool recognizerAvailable;
        Authorization speech;
        Authorization micPermission;
        QString micDetail;
        State micState;
        QString speechDetail;
        State speechState;
    } cases[] = {
        {"all there", true, true, Authorization::authorized, Authorization::authorized,
         u"Ready. Microphone access is enabled."_s, State::ready, u"Ready. The speech recognizer's model files are installed."_s,
         State::ready},
        // What the desktop's backend reports without a source: the recognizer's models are
        // there, but it cannot start.
        {"no microphone", false, false, Authorization::authorized, Authorization::notDetermined, kNoMicrophone,
         State::warning, kNoMicrophone, State::warning},
        {"no microphone, speech denied", false, false, Authorization::denied, Authorization::notDetermined,
         kNoMicrophone, State::warning, u"The speech recognizer's model files are missing. Install pocketsphinx-en-us."_s,
         State::actionNeeded},
        {"a microphone, recognizer not starting", true, false, Authorization::authorized, Authorization::authorized,
         u"Ready. Microphone access is enabled."_s, State::ready, u"Speech recognizer is unavailable."_s,
         State::warning},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ModelHarness h;
        h.permissionProbe.microphone = c.microphone;
        h.recognizer.available = c.recognizerAvailable;
        h.recognizer.speech = c.speech;
        h.recognizer.microphone = c.micPermission;
        AppModel &m = h.start();
        EXPECT_EQ(m.microphonePermissionDetail(), c.micDetail);
        EXPECT_EQ(m.microphonePermissionState(), c.micState);
        EXPECT_EQ(m.speechPermissionDetail(), c.speechDetail);
        EXPECT_EQ(m.speechPermissionState(), c.speechState);
        const QList<LaunchReadinessItem> items = m.launchReadiness().items;
        const auto speech = std::ranges::find(items, u"speech"_s, &LaunchReadinessItem::id);
        ASSERT_NE(speech, items.end());
        EXPECT_EQ(speech->detail, c.speechDetail);
        EXPECT_EQ(speech->state, c.speechState);
    }
}

TEST(MicrophoneReadiness, PluggingInAMicrophoneShowsAfterTheNextCheck)
{
    test::ModelHarness h;
    h.permissionProbe.microphone = false;
    h.recognizer.available = false;
    AppModel &m = h.start();
    ASSERT_EQ(m.speechPermissionDetail(), kNoMicrophone);

    h.permissionProbe.microphone = true;
    h.recognizer.available = true;
    m.refreshPrivacyPermissionStatus();
    EXPECT_EQ(m.speechPermissionDetail(), u"Ready. The speech recognizer's model files are installed."_s);
    EXPECT_EQ(m.speechPermissionState(), State::ready);
}

// A sound server of this test's own, as a desktop without a microphone has one: a sound
// output only, whose monitor is the echo of what plays and no microphone. With `source`,
// also a source that records (as a microphone does).
class PrivateSoundServer {
public:
    explicit PrivateSoundServer(bool source)
    {
        if (QStandardPaths::findExecutable(u"pulseaudio"_s).isEmpty() || !m_dir.isValid())
            return;
        const QString socket = m_dir.filePath(u"native"_s);
        QStringList arguments{u"--daemonize=no"_s, u"--exit-idle-time=-1"_s, u"--disallow-exit"_s, u"-n"_s,
                              u"--load=module-native-protocol-unix socket="_s + socket + u" auth-anonymous=1"_s,
                              u"--load=module-null-sink sink_name=speakers"_s};
        if (source)
            arguments << u"--load=module-remap-source master=speakers.monitor source_name=mic"_s;
        // A runtime folder of its own and no session bus: the desktop's sound server holds
        // the lock of its folder and its name on the bus.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_dir.path());
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"disabled:"_s);
        m_server.setProcessEnvironment(environment);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(u"pulseaudio"_s, arguments);
        if (!m_server.waitForStarted(5000))
            return;
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        // Up once it answers with every module loaded: the last one's name is listed.
        const QString last = source ? u"mic"_s : u"speakers"_s;
        m_ready = QTest::qWaitFor(
            [&] {
                if (m_server.state() == QProcess::NotRunning)
                    return true;
                QProcess list;
                list.start(u"pactl"_s, {u"list"_s, u"short"_s, source ? u"sources"_s : u"sinks"_s});
                return list.waitForFinished(2000) && list.exitCode() == 0 &&
                       QString::fromUtf8(list.readAllStandardOutput()).contains(last);
            },
            10'000) && m_server.state() != QProcess::NotRunning;
    }
    ~PrivateSoundServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(5000);
        }
    }
    bool isReady() const { return m_ready; }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    bool m_ready = false;
};

// Each runs in a process of its own, so the sound server it reads is the one it started.
TEST(LinuxMicrophone, AServerWithOnlyAnOutputHasNoMicrophone)
{
    PrivateSoundServer server(false);
    if (!server.isReady())
        GTEST_SKIP() << "no sound server could be started here";
    EXPECT_FALSE(LinuxPermissionProbe().hasMicrophone());
}

TEST(LinuxMicrophone, ARecordingSourceIsAMicrophone)
{
    PrivateSoundServer server(true);
    if (!server.isReady())
        GTEST_SKIP() << "no sound server could be started here";
    EXPECT_TRUE(LinuxPermissionProbe().hasMicrophone());
}

} // namespace
