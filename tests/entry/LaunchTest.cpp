#include "support/ProgramSession.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {
namespace {

constexpr QByteArrayView launched = "Tavro Agent launched.";
using Bus = ProgramSession::Bus;

#define TAVRO_REQUIRE_PROGRAM()                                                                                        \
    do {                                                                                                               \
        if (!ProgramRun::programBuilt())                                                                               \
            GTEST_SKIP() << "the program is not built at " << ProgramRun::programPath().toStdString();                 \
    } while (0)

class LaunchTest : public ::testing::TestWithParam<int> {};

TEST_P(LaunchTest, SignalQuitsCleanlyAfterTheLastLogLine)
{
    TAVRO_REQUIRE_PROGRAM();
    ProgramSession session(Bus::none);
    ProgramRun app(session);
    ASSERT_TRUE(app.waitFor(launched)) << app.text();

    app.signal(GetParam());
    ASSERT_TRUE(app.waitForEnd()) << app.text();
    EXPECT_EQ(app.exitCode(), 0) << app.text();
    EXPECT_TRUE(app.output().contains("Tavro Agent closed.")) << app.text();

    const QStringList log = session.logMessages();
    ASSERT_GE(log.size(), 2);
    // Newest first.
    EXPECT_EQ(log[0], u"Tavro Agent closed."_s);
    EXPECT_EQ(log[1], u"Tavro Agent launched."_s);
}

INSTANTIATE_TEST_SUITE_P(Signals, LaunchTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto &info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

// A second start in the same session brings the first one's main window up and ends,
// without writing a record: on the session bus, and by the lock file where there is none.
class SingleInstanceTest : public ::testing::TestWithParam<Bus> {};

TEST_P(SingleInstanceTest, ASecondStartShowsTheFirstAndEnds)
{
    TAVRO_REQUIRE_PROGRAM();
    ProgramSession session(GetParam());
    ASSERT_EQ(session.busRuns(), GetParam() == Bus::own) << "needs dbus-daemon";
    ProgramRun first(session);
    ASSERT_TRUE(first.waitFor(launched)) << first.text();

    ProgramRun second(session);
    ASSERT_TRUE(second.waitForEnd()) << second.text();
    EXPECT_EQ(second.exitCode(), 0) << second.text();
    EXPECT_TRUE(second.output().contains("Tavro Agent is already running; its main window is shown.\n"))
        << second.text();
    EXPECT_FALSE(second.output().contains(launched)) << second.text();
    EXPECT_TRUE(first.waitFor("Another start asked for the main window; it is shown.")) << first.text();

    first.signal(SIGTERM);
    ASSERT_TRUE(first.waitForEnd()) << first.text();
    const QStringList log = session.logMessages();
    EXPECT_EQ(log.count(u"Tavro Agent launched."_s), 1) << log.join(u" | "_s).toStdString();
    EXPECT_EQ(log.count(u"Tavro Agent closed."_s), 1) << log.join(u" | "_s).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Session, SingleInstanceTest, ::testing::Values(Bus::own, Bus::none),
                         [](const auto &info) { return info.param == Bus::own ? "OnTheSessionBus" : "ByTheLockFile"; });

// Several starts at once where no session bus answers: those that find the lock taken may
// look for the first one's socket before it is made. Each round, in a fresh runtime folder,
// one instance runs and every other start has asked it to show itself.
TEST(SingleInstance, SeveralStartsAtOnceLeaveOneInstanceThatTheOthersShow)
{
    TAVRO_REQUIRE_PROGRAM();
    constexpr int kStarts = 8;
    constexpr int kRounds = 5;
    constexpr QByteArrayView asked = "Another start asked for the main window;";
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        ProgramSession session(Bus::unreachable);
        std::vector<std::unique_ptr<ProgramRun>> starts;
        for (int i = 0; i < kStarts; ++i)
            starts.push_back(std::make_unique<ProgramRun>(session));

        // The instance launches; a later start ends without launching.
        std::vector<ProgramRun *> instances;
        for (const auto &start : starts)
            if (start->waitFor(launched))
                instances.push_back(start.get());
        ASSERT_EQ(instances.size(), 1u);
        ProgramRun &first = *instances.front();
        for (const auto &start : starts) {
            if (start.get() == &first)
                continue;
            ASSERT_TRUE(start->waitForEnd()) << start->text();
            EXPECT_EQ(start->exitCode(), 0) << start->text();
            EXPECT_TRUE(start->output().contains("Tavro Agent is already running; its main window is shown.\n"))
                << start->text();
        }

        first.signal(SIGTERM);
        ASSERT_TRUE(first.waitForEnd()) << first.text();
        EXPECT_EQ(first.output().count(asked), kStarts - 1) << first.text();
        const QStringList log = session.logMessages();
        EXPECT_EQ(log.count(u"Tavro Agent launched."_s), 1) << log.join(u" | "_s).toStdString();
    }
}

// The lock of an instance that was killed does not keep the next start out.
TEST(SingleInstance, TheLockOfAKilledInstanceIsTakenOver)
{
    TAVRO_REQUIRE_PROGRAM();
    ProgramSession session(Bus::none);
    {
        ProgramRun killed(session);
        ASSERT_TRUE(killed.waitFor(launched)) << killed.text();
        killed.signal(SIGKILL);
        ASSERT_FALSE(killed.waitForEnd());
    }
    ProgramRun next(session);
    ASSERT_TRUE(next.waitFor(launched)) << next.text();
    next.signal(SIGTERM);
    EXPECT_TRUE(next.waitForEnd()) << next.text();
}

} // namespace
} // namespace tavro::test
