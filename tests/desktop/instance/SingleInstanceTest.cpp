#include "core/Clock.h"
#include "platform/linux/SingleInstance.h"

#include "support/Coro.h"
#include "support/Desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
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

} // namespace
