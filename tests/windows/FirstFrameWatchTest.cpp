#include "windows/FirstFrameWatch.h"

#include "support/Coro.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace tavro;
using namespace std::chrono_literals;

namespace {

// Waits for the window's first frame as the launch does; the watch lives in the frame.
QCoro::Task<bool> firstFrameOf(QWidget *window, std::chrono::milliseconds limit, int *resumed)
{
    FirstFrameWatch watch(window, limit);
    const bool painted = co_await watch.shown();
    ++*resumed;
    co_return painted;
}

TEST(FirstFrameWatch, APaintedWindowEndsTheWaitAndOneThatIsNotPaintedEndsItAtTheLimit)
{
    int resumed = 0;
    QWidget shown;
    shown.resize(120, 80);
    shown.show();
    EXPECT_TRUE(test::await(firstFrameOf(&shown, 10s, &resumed)));

    QWidget hidden;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(test::await(firstFrameOf(&hidden, 30ms, &resumed)));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(resumed, 2);
}

// The limit passes while the paint is on its way (a loaded machine): the wait ends once,
// its frame goes, and the paint that follows reaches nothing that is gone.
TEST(FirstFrameWatch, APaintAfterTheLimitReachesNoFrameThatIsGone)
{
    for (int round = 0; round < 20; ++round) {
        int resumed = 0;
        auto window = std::make_unique<QWidget>();
        window->resize(120, 80);
        auto task = firstFrameOf(window.get(), 0ms, &resumed);
        // The limit's timer and the first paint are both due in the next turns, in either order.
        window->show();
        test::await(std::move(task));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        window->update();
        QCoreApplication::processEvents();
        EXPECT_EQ(resumed, 1);
    }
}

} // namespace
