#include "services/LogStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {
namespace {

// The built program, beside the test folder, or where TAVRO_EXECUTABLE says.
QString programPath()
{
    const QString given = qEnvironmentVariable("TAVRO_EXECUTABLE");
    if (!given.isEmpty())
        return given;
    return QCoreApplication::applicationDirPath() + u"/../tavro"_s;
}

// Runs the program in a home of its own, without a display or a session bus, until it says
// it launched; then sends `signal` and reads the action log it left.
class LaunchTest : public ::testing::TestWithParam<int> {};

TEST_P(LaunchTest, SignalQuitsCleanlyAfterTheLastLogLine)
{
    const QString program = programPath();
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "the program is not built at " << program.toStdString();

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    env.insert(u"XDG_CACHE_HOME"_s, home.filePath(u"cache"_s));
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"disabled:"_s);
    env.insert(u"QT_LOGGING_RULES"_s, u"tavro.shell.info=true"_s);
    env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
    env.remove(u"DISPLAY"_s);

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted(30'000));

    // The process reports itself; nothing here waits on a timer of its own.
    QByteArray output;
    const QDeadlineTimer deadline(90'000);
    while (!output.contains("Tavro Agent launched.") && !deadline.hasExpired() && app.state() == QProcess::Running) {
        app.waitForReadyRead(int(deadline.remainingTime()));
        output += app.readAll();
    }
    ASSERT_TRUE(output.contains("Tavro Agent launched.")) << output.toStdString();

    ::kill(pid_t(app.processId()), GetParam());
    ASSERT_TRUE(app.waitForFinished(60'000));
    output += app.readAll();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(app.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("Tavro Agent closed.")) << output.toStdString();

    QFile log(LogStore::applicationFolderIn(home.filePath(u"data"_s)) + u"/"_s + LogStore::kFileName);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QJsonArray entries = QJsonDocument::fromJson(log.readAll()).array();
    ASSERT_GE(entries.size(), 2);
    // Newest first.
    EXPECT_EQ(entries[0].toObject()[u"message"_s].toString(), u"Tavro Agent closed."_s);
    EXPECT_EQ(entries[1].toObject()[u"message"_s].toString(), u"Tavro Agent launched."_s);
}

INSTANTIATE_TEST_SUITE_P(Signals, LaunchTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto &info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

} // namespace
} // namespace tavro::test
