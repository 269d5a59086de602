#include "platform/linux/LinuxWorkspace.h"

#include "support/Desktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDesktopServices>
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

// Catches what the desktop would open for file addresses.
class OpenedFiles final : public QObject {
    Q_OBJECT
public:
    OpenedFiles() { QDesktopServices::setUrlHandler(u"file"_s, this, "open"); }
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(u"file"_s); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

class RevealFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::desktopServicesReady())
            GTEST_SKIP() << "needs the session services of scripts/test";
        ASSERT_TRUE(fileManager.start()) << "another file manager owns the name";
    }

    FakeFileManager fileManager;
    OpenedFiles opened;
    ManualClock clock;
    LinuxWorkspace workspace{clock};
};

TEST_F(RevealFileTest, TheFileManagerShowsTheFileElseItsFolderOpens)
{
    const QString shown = u"/tmp/tavro reveal/Report \u00fc.md"_s;
    workspace.revealFile(shown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileManager.calls().size() == 1; }));
    EXPECT_EQ(fileManager.calls().first(),
              (QVariantList{QStringList{u"file:///tmp/tavro%20reveal/Report%20%C3%BC.md"_s}, QString()}));

    // Replies come in order, so once this fallback has run the answer above was seen.
    fileManager.setAnswer(FakeFileManager::Answer::fail);
    workspace.revealFile(u"/tmp/refused/a.txt"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.urls.isEmpty(); }));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(u"/tmp/refused"_s)});

    fileManager.stop();
    workspace.revealFile(u"/tmp/no file manager/b.txt"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.urls.size() == 2; }));
    EXPECT_EQ(opened.urls.last(), QUrl::fromLocalFile(u"/tmp/no file manager"_s));
}

// A file manager that does not answer: the call returns at once and the thread keeps
// serving events while the answer is outstanding.
TEST_F(RevealFileTest, AFileManagerThatDoesNotAnswerHoldsNothingUp)
{
    fileManager.setAnswer(FakeFileManager::Answer::hold);
    workspace.revealFile(u"/tmp/held/c.txt"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileManager.heldCalls() == 1; }));

    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return timerRan; }));
    EXPECT_TRUE(opened.urls.isEmpty());

    fileManager.failHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.urls.isEmpty(); }));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(u"/tmp/held"_s)});
}

} // namespace
} // namespace tavro

#include "RevealFileTest.moc"
