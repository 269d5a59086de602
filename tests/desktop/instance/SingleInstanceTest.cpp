#include "core/Clock.h"
#include "platform/linux/SingleInstance.h"

#include "support/ChildTest.h"
#include "support/Coro.h"
#include "support/Desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A first instance that holds the session's name and takes every call without answering,
// as one that is stopped or hung does.
class HungInstance final : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override
    {
        ++calls;
        return true;
    }
    QString introspect(const QString &) const override { return {}; }
    std::atomic<int> calls{0};
};

// The first instance on a connection of its own, under a name of this run only.
struct FirstInstance {
    QString name = u"org.tavro.TavroAgent.test"_s + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QString connection = u"first-instance-"_s + name;
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
    ~FirstInstance() { QDBusConnection::disconnectFromBus(connection); }
};

std::optional<std::expected<void, QString>> askFirst(SingleInstance &second, ManualClock &clock,
                                                     const std::function<bool()> &asked)
{
    std::optional<std::expected<void, QString>> answer;
    second.activateFirst().then([&answer](std::expected<void, QString> a) { answer = a; });
    EXPECT_TRUE(QTest::qWaitFor(asked, 10000));
    clock.advance(SingleInstance::answerTime - 1ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer) << "it is still waited for";
    clock.advance(1ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    return answer;
}

// A second start that meets a first instance which does not answer says so in words the
// user can act on, not in the bus's own text, and gives up at the limit on its clock.
TEST(SingleInstance, ASecondStartMeetingAHungFirstSaysSoPlainly)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    FirstInstance first;
    ASSERT_TRUE(first.bus.isConnected());
    HungInstance hung;
    ASSERT_TRUE(first.bus.registerVirtualObject(SingleInstance::objectPath(first.name), &hung,
                                                QDBusConnection::SubPath));
    ASSERT_TRUE(first.bus.registerService(first.name));

    ManualClock clock;
    SingleInstance second(first.name, &clock);
    ASSERT_EQ(test::await(second.claim()), SingleInstance::Claim::another);
    const auto answer = askFirst(second, clock, [&] { return hung.calls > 0; });
    ASSERT_TRUE(answer);
    ASSERT_FALSE(*answer);
    EXPECT_EQ(answer->error(),
              u"no reply came within 10 seconds. If it stays stuck, end it, then start Tavro Agent again."_s);
}

// A name whose owner serves no instance there (one that is ending) is told as such.
TEST(SingleInstance, AFirstInstanceThatIsEndingIsToldAsSuch)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    FirstInstance first;
    ASSERT_TRUE(first.bus.registerService(first.name));
    ManualClock clock;
    SingleInstance second(first.name, &clock);
    ASSERT_EQ(test::await(second.claim()), SingleInstance::Claim::another);
    std::optional<std::expected<void, QString>> answer;
    second.activateFirst().then([&answer](std::expected<void, QString> a) { answer = a; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    ASSERT_FALSE(*answer);
    EXPECT_EQ(answer->error(), u"it ended before it could answer. Start Tavro Agent again."_s);
}

// Runs only in the child process of the test below: no session bus, a runtime folder of its
// own. A start that finds the lock taken while the first instance is still starting, before
// its socket is there, tries again through the clock; what it says depends on the first.
TEST(SingleInstanceWithoutBusChild, ALaterStartWaitsForTheSocketOfAFirstStillStarting)
{
    if (!qEnvironmentVariableIsSet("TAVRO_INSTANCE_CHILD"))
        GTEST_SKIP() << "runs only as the child of SingleInstanceWithoutBus.ALaterStartFindsTheFirstByItsLock";
    ASSERT_FALSE(QDBusConnection::sessionBus().isConnected());
    enum class First { makesItsSocket, staysStuck, ends };
    struct Case {
        const char *what;
        First first;
        // How long the later start has waited on its clock when the first does its part.
        std::chrono::milliseconds after;
        std::optional<QString> said; // none: it was shown
    };
    const Case cases[] = {
        {"the first makes its socket a moment later", First::makesItsSocket, 300ms, std::nullopt},
        {"the first makes it late, but in time", First::makesItsSocket, SingleInstance::answerTime - 1s, std::nullopt},
        {"the first never makes it", First::staysStuck, 300ms,
         u"no reply came within 10 seconds. If it stays stuck, end it, then start Tavro Agent again."_s},
        {"the first ends before making it", First::ends, 300ms,
         u"it ended before it could answer. Start Tavro Agent again."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = u"org.tavro.TavroAgent.test"_s + QUuid::createUuid().toString(QUuid::Id128).left(12);
        // The first instance has taken the lock and is still starting.
        QLockFile starting(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u'/' + name +
                           u".lock"_s);
        ASSERT_TRUE(starting.tryLock(0));

        ManualClock clock;
        SingleInstance second(name, &clock);
        ASSERT_EQ(test::await(second.claim()), SingleInstance::Claim::another);
        std::optional<std::expected<void, QString>> answer;
        second.activateFirst().then([&answer](std::expected<void, QString> a) { answer = a; });
        clock.advance(c.after);
        QCoreApplication::processEvents();
        EXPECT_FALSE(answer) << "still waited for";

        std::optional<SingleInstance> first;
        bool shown = false;
        if (c.first != First::staysStuck)
            starting.unlock();
        if (c.first == First::makesItsSocket) {
            first.emplace(name, &clock);
            QObject::connect(&*first, &SingleInstance::activationRequested, [&shown] { shown = true; });
            ASSERT_EQ(test::await(first->claim()), SingleInstance::Claim::first);
        }
        auto waited = c.after;
        for (; !answer && waited < SingleInstance::answerTime; waited += 1ms) {
            clock.advance(1ms);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(answer);
        if (c.first == First::staysStuck)
            EXPECT_EQ(waited, SingleInstance::answerTime);
        else
            EXPECT_LT(waited, c.after + 1s) << "a moment";
        if (c.said) {
            ASSERT_FALSE(*answer);
            EXPECT_EQ(answer->error(), *c.said);
        } else {
            ASSERT_TRUE(*answer) << answer->error().toStdString();
            EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, 10000));
        }
    }
}

// Where no session bus answers, the session's instance is the one holding the lock file.
TEST(SingleInstanceWithoutBus, ALaterStartFindsTheFirstByItsLock)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TAVRO_INSTANCE_CHILD"_s, u"1"_s);
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + runtime.filePath(u"no-bus"_s));
    test::expectChildTestPasses(u"SingleInstanceWithoutBusChild.*"_s, environment);
}

} // namespace
