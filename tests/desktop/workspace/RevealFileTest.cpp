#include "platform/linux/LinuxWorkspace.h"

#include "platform/linux/XdgLoginItem.h"

#include "support/Coro.h"
#include "support/Desktop.h"
#include "support/TempHome.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace tavro {
namespace {

const QString fileManagerService = u"org.freedesktop.FileManager1"_s;
const QString fileManagerPath = u"/org/freedesktop/FileManager1"_s;

// The file manager on the session bus, on a connection of its own: records every
// ShowItems call and answers it, fails it, or holds it until told.
class FakeFileManager final : public QDBusVirtualObject {
public:
    enum class Answer { reply, fail, hold };

    FakeFileManager()
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"tavro-fake-file-manager"_s))
    {
    }
    ~FakeFileManager() override
    {
        m_connection.unregisterService(fileManagerService);
        m_connection.unregisterObject(fileManagerPath);
        QDBusConnection::disconnectFromBus(m_connection.name());
    }

    bool start()
    {
        return m_connection.registerVirtualObject(fileManagerPath, this)
               && m_connection.registerService(fileManagerService);
    }
    void stop() { m_connection.unregisterService(fileManagerService); }

    void setAnswer(Answer answer)
    {
        std::lock_guard lock(m_mutex);
        m_answer = answer;
    }
    QList<QVariantList> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    int heldCalls() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_held.size());
    }
    // Answers the held calls with a failure.
    void failHeld()
    {
        std::lock_guard lock(m_mutex);
        for (const QDBusMessage &call : std::exchange(m_held, {}))
            m_connection.send(call.createErrorReply(QDBusError::Failed, u"gave up"_s));
    }

    // Runs on the bus connection's thread.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != u"ShowItems"_s)
            return false;
        std::lock_guard lock(m_mutex);
        m_calls.append(message.arguments());
        switch (m_answer) {
        case Answer::reply:
            connection.send(message.createReply());
            break;
        case Answer::fail:
            connection.send(message.createErrorReply(QDBusError::Failed, u"cannot show it"_s));
            break;
        case Answer::hold:
            m_held.append(message);
            break;
        }
        return true;
    }
    QString introspect(const QString &) const override { return {}; }

private:
    QDBusConnection m_connection;
    mutable std::mutex m_mutex;
    Answer m_answer = Answer::reply;
    QList<QVariantList> m_calls;
    QList<QDBusMessage> m_held;
};

void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A home of its own, where only a folder program written here opens folders.
class RevealFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::desktopServicesReady())
            GTEST_SKIP() << "needs the session services of scripts/test";
        if (QStandardPaths::findExecutable(u"gio"_s).isEmpty())
            GTEST_SKIP() << "needs gio";
        ASSERT_TRUE(fileManager.start()) << "another file manager owns the name";
        qputenv("XDG_DATA_DIRS", QFile::encodeName(system.path()));
    }
    void TearDown() override { qputenv("XDG_DATA_DIRS", dataDirs); }

    // Writes a folder program that leaves a mark when it starts.
    QString installFolderProgram()
    {
        const QString marker = home.filePath(u"folder opened"_s);
        writeFile(home.filePath(u".local/share/applications/tavro-test-files.desktop"_s),
                  "[Desktop Entry]\nType=Application\nName=Test Files\nMimeType=inode/directory;\nExec=touch "
                      + XdgLoginItem::execArgument(marker).toUtf8() + "\n");
        writeFile(home.filePath(u".config/mimeapps.list"_s),
                  "[Default Applications]\ninode/directory=tavro-test-files.desktop\n");
        return marker;
    }

    test::TempHome home;
    QTemporaryDir system;
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    FakeFileManager fileManager;
    ManualClock clock;
    LinuxWorkspace workspace{clock};
};

TEST_F(RevealFileTest, TheFileManagerShowsTheFileElseItsFolderOpens)
{
    const QString shown = u"/tmp/tavro reveal/Report \u00fc.md"_s;
    EXPECT_TRUE(test::await(workspace.revealFile(shown)).has_value());
    ASSERT_EQ(fileManager.calls().size(), 1);
    EXPECT_EQ(fileManager.calls().first(),
              (QVariantList{QStringList{u"file:///tmp/tavro%20reveal/Report%20%C3%BC.md"_s}, QString()}));

    // The file manager refuses: the folder opens in the desktop's folder program.
    fileManager.setAnswer(FakeFileManager::Answer::fail);
    const QString marker = installFolderProgram();
    QDir().mkpath(home.filePath(u"refused"_s));
    EXPECT_TRUE(test::await(workspace.revealFile(home.filePath(u"refused/a.txt"_s))).has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); })) << "the folder program did not start";

    QFile::remove(marker);
    fileManager.stop();
    QDir().mkpath(home.filePath(u"no file manager"_s));
    EXPECT_TRUE(test::await(workspace.revealFile(home.filePath(u"no file manager/b.txt"_s))).has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); })) << "the folder program did not start";
}

// Neither the file manager nor a folder program opens the folder: the reason comes back.
TEST_F(RevealFileTest, AFolderThatDoesNotOpenSaysWhy)
{
    fileManager.setAnswer(FakeFileManager::Answer::fail);
    QDir().mkpath(home.filePath(u"nothing opens folders"_s));
    const auto nothing = test::await(workspace.revealFile(home.filePath(u"nothing opens folders/c.txt"_s)));
    ASSERT_FALSE(nothing.has_value());
    EXPECT_FALSE(nothing.error().isEmpty());

    installFolderProgram();
    const auto gone = test::await(workspace.revealFile(home.filePath(u"gone/d.txt"_s)));
    ASSERT_FALSE(gone.has_value());
    EXPECT_FALSE(gone.error().isEmpty());
}

// A file manager that does not answer: the call returns at once and the thread keeps
// serving events while the answer is outstanding.
TEST_F(RevealFileTest, AFileManagerThatDoesNotAnswerHoldsNothingUp)
{
    fileManager.setAnswer(FakeFileManager::Answer::hold);
    const QString marker = installFolderProgram();
    QDir().mkpath(home.filePath(u"held"_s));
    QCoro::Task<std::expected<void, QString>> shown = workspace.revealFile(home.filePath(u"held/e.txt"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileManager.heldCalls() == 1; }));

    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return timerRan; }));
    EXPECT_FALSE(shown.isReady());

    fileManager.failHeld();
    EXPECT_TRUE(test::await(std::move(shown)).has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); })) << "the folder program did not start";
}

} // namespace
} // namespace tavro
