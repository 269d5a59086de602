/*
 * Checks the animated planet icon from its arithmetic up to its pixels, and then the second
 * cursor's glyph. Status and Live Talk give an appearance, a time gives a motion, and frameAt
 * joins them into a frame that can be compared; a Painter turns a frame into pixels, and
 * TavroIconView repaints when its frame differs. Because frames depend only on their inputs, the
 * tests pass fixed times and a manual clock and never wait for an animation. The one thing waited
 * for is the thread pool, which writes the blurred layers to the cache directory.
 */
#include "views/shell/PlanetIcon.h"
#include "views/shell/SecondCursorView.h"
#include "views/components/StandardColors.h"
#include "views/shell/TavroIconView.h"

#include "core/StoredJson.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QThreadPool>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace tavro;
using namespace tavro::planeticon;

namespace {

TEST(PlanetIcon, StatusColourAndRingFollowTheAssistantsState)
{
    struct Case {
        AppStatus status;
        QColor color;
        bool ringActive;
    };
    const Case cases[] = {
        {AppStatus::idle, colors::white(), false},
        {AppStatus::listening, colors::green(), true},
        {AppStatus::thinking, colors::yellow(), true},
        {AppStatus::working, colors::yellow(), true},
        {AppStatus::waitingForConfirmation, colors::orange(), false},
        {AppStatus::completed, colors::white(), false},
        {AppStatus::failed, colors::red(), false},
        {AppStatus::paused, colors::white(), false},
        {AppStatus::stopped, colors::red(), false},
    };
    // Each status is checked with Live Talk off and on. Failed, for instance, is red with a closed
    // ring by itself, but green with an open one during Live Talk.
    for (const Case &c : cases) {
        EXPECT_EQ(appearance(c.status, false), (Appearance{c.color, c.ringActive})) << toText(c.status).toStdString();
        // Live Talk: green with an open ring, whatever the status.
        EXPECT_EQ(appearance(c.status, true), (Appearance{colors::green(), true})) << toText(c.status).toStdString();
    }
}

TEST(PlanetIcon, MotionDependsOnTheTimeAlone)
{
    const Motion start = motion(0);
    EXPECT_DOUBLE_EQ(start.pulse, 0.55);
    EXPECT_DOUBLE_EQ(start.landOffset, 0);
    EXPECT_DOUBLE_EQ(start.ringAngle, 0);
    EXPECT_DOUBLE_EQ(start.ringEnd, 0.72);

    // The pulse follows 0.55 + 0.2 sin(2.2 t), so this is a quarter of its period, about 0.71
    // seconds. The sine is 1 there, giving 0.75, and -1 at three times that, giving 0.35. The
    // ring's end swings in the same way by 0.18 around 0.72, at rate 2.8.
    const double peak = std::numbers::pi / 2 / 2.2;
    EXPECT_NEAR(motion(peak).pulse, 0.75, 1e-12);
    EXPECT_NEAR(motion(peak * 3).pulse, 0.35, 1e-12);
    EXPECT_NEAR(motion(std::numbers::pi / 2 / 2.8).ringEnd, 0.90, 1e-12);
    // 90 degrees in 2.5 seconds is 36 degrees a second, a full turn every 10 seconds.
    EXPECT_NEAR(motion(2.5).ringAngle, 90, 1e-12);

    // The land drifts 44 points in 12 seconds, then starts over: one frame before the end
    // shapes 1 and 2 sit about 26 points right of their place (offset r - 18) and shapes 3
    // and 4 about 16 left (28 - r).
    const double t = 800'000'004.0; // a multiple of 12 seconds since the reference date
    EXPECT_NEAR(motion(t).landOffset, 0, 1e-6);
    // One frame before the end the drift is 44 - 44 / 360, about 43.88, which gives 43.88 - 18 =
    // 25.88 and 28 - 43.88 = -15.88.
    const double last = motion(t + 12 - 1.0 / 30).landOffset;
    EXPECT_NEAR(last - 18, 25.88, 0.01);
    EXPECT_NEAR(28 - last, -15.88, 0.01);
    EXPECT_NEAR(motion(t + 12).landOffset, 0, 1e-6);
    // A time before the reference date must wrap forward into the cycle: -1 counts as second 11 of
    // 12, about 40.33. A plain fmod would keep the sign and give a negative offset.
    EXPECT_NEAR(motion(-1).landOffset, 44.0 * 11 / 12, 1e-9);
}

TEST(PlanetIcon, LandBlobJoinsItsScaledPointsWithStraightEdges)
{
    // No points give an empty path rather than an access to a first point that isn't there.
    EXPECT_EQ(landBlobPath({}, QRectF(0, 0, 44, 44)).elementCount(), 0);

    const std::array<QPointF, 1> one{{{0.5, 0.5}}};
    const QPainterPath single = landBlobPath(one, QRectF(0, 0, 44, 44));
    EXPECT_LE(single.elementCount(), 1);
    EXPECT_TRUE(single.boundingRect().isEmpty());

    const std::array<QPointF, 3> triangle{{{0, 0}, {1, 0}, {0, 1}}};
    // Points are fractions of the rectangle, so the corners land on (10, 20), (110, 20) and (10,
    // 70). The point (30, 30) is 0.2 along and 0.4 of that side's share short of the slanted
    // edge's far side, hence inside; (90, 60) is 0.8 along and 0.8 down, past that edge.
    const QPainterPath path = landBlobPath(triangle, QRectF(10, 20, 100, 50));
    EXPECT_EQ(path.elementAt(0), QPointF(10, 20));
    EXPECT_TRUE(path.contains(QPointF(30, 30)));
    EXPECT_FALSE(path.contains(QPointF(90, 60)));
    // Straight edges: the corners are the scaled points and nothing bulges past them.
    EXPECT_EQ(path.boundingRect(), QRectF(10, 20, 100, 50));
    // Back at the first corner, so the outline is closed.
    EXPECT_EQ(path.currentPosition(), QPointF(10, 20));
}

TEST(PlanetIcon, FramesChangeOnlyWhenSomethingShowsDifferently)
{
    const Appearance resting = appearance(AppStatus::idle, false);
    const Appearance busy = appearance(AppStatus::working, false);
    const double t = 800'000'000.25;
    // A resting ring turns invisibly: time never changes its part of the frame.
    EXPECT_EQ(frameAt(resting, t, 1).ringAngle, frameAt(resting, t + 2.5, 1).ringAngle);
    EXPECT_EQ(frameAt(resting, t, 1).ringEnd, frameAt(resting, t + 1.1, 1).ringEnd);
    // In 2.5 seconds the ring turns by 90 degrees, so a busy frame must differ where the resting
    // one above did not.
    EXPECT_NE(frameAt(busy, t, 1).ringAngle, frameAt(busy, t + 2.5, 1).ringAngle);

    // At 30 frames a second an idle icon changes in fewer frames than it ticks.
    int changes = 0;
    // Each tick is compared with the one just before it over 1800 ticks, a minute of the timeline.
    // The bounds ask for more than one change a second on average, so the icon still moves, but
    // fewer than one per tick, so some repaints can be skipped.
    Frame previous = frameAt(resting, t, 1);
    for (int tick = 1; tick <= 30 * 60; ++tick) {
        const Frame next = frameAt(resting, t + tick / 30.0, 1);
        changes += next == previous ? 0 : 1;
        previous = next;
    }
    EXPECT_GT(changes, 60);
    EXPECT_LT(changes, 30 * 60);
}

TEST(PlanetIcon, NextChangeIsTheFirstTickThatLooksDifferent)
{
    for (AppStatus status : {AppStatus::idle, AppStatus::working}) {
        const Appearance look = appearance(status, false);
        // A step of 0.37 seconds is 11.1 ticks, so the starting times fall at different points
        // between ticks.
        for (double t = 800'000'000.0; t < 800'000'003.0; t += 0.37) {
            const Frame now = frameAt(look, t, 1);
            const int ticks = ticksUntilChange(now, t, 1);
            ASSERT_GE(ticks, 1);
            ASSERT_LE(ticks, 30);
            for (int k = 1; k < ticks; ++k)
                EXPECT_EQ(frameAt(look, t + k / 30.0, 1), now) << t << " +" << k;
            // The search stops at 30 ticks, one second. A result of 30 may mean only that nothing
            // changed so far, so a difference is demanded just below that limit.
            if (ticks < 30) {
                EXPECT_NE(frameAt(look, t + ticks / 30.0, 1), now) << t << " +" << ticks;
            }
        }
    }
    // A frame that the timeline never reaches (another pixel ratio's) changes at the next tick.
    EXPECT_EQ(ticksUntilChange(frameAt(appearance(AppStatus::idle, false), 800'000'000.0, 2), 800'000'000.0, 1), 1);
}

QImage render(Painter &painter, const Frame &frame)
{
    QImage image(72, 72, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialized memory. Clearing it keeps untouched pixels equal between
    // renders, on which the whole-image comparisons rely.
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, frame);
    return image;
}

// Whether a pixel shows the colour, nearly opaque.
bool shows(const QImage &image, QPoint at, const QColor &color)
{
    const QColor c = image.pixelColor(at);
    return c.alpha() > 200 && std::abs(c.red() - color.red()) < 40 && std::abs(c.green() - color.green()) < 40
           && std::abs(c.blue() - color.blue()) < 40;
}

// A point on the status ring (radius 32), the angle counted clockwise from three o'clock.
QPoint onRing(double degrees)
{
    // The icon's centre is (36, 36), and y grows downwards in an image, which makes a positive
    // angle run clockwise. At 90 degrees the point is (36, 68), at the bottom. floor picks the
    // pixel that contains the point.
    const double a = degrees * std::numbers::pi / 180;
    return {int(std::floor(36 + 32 * std::cos(a))), int(std::floor(36 + 32 * std::sin(a)))};
}

TEST(PlanetIcon, RingIsAFullCircleAtRestAndAnOpenArcWhileBusy)
{
    Painter painter;
    const double t = 800'000'000.0; // ring angle 0, ring end about 0.69: the arc runs from 21.6 to 249 degrees
    // The points at 0 and 320 degrees lie in the gap an open arc would have at this time, so they
    // tell a full circle from an arc.
    const QImage waiting = render(painter, frameAt(appearance(AppStatus::waitingForConfirmation, false), t, 1));
    for (double degrees : {0.0, 90.0, 200.0, 320.0})
        EXPECT_TRUE(shows(waiting, onRing(degrees), colors::orange())) << degrees;

    // The failed status is red by itself, so green here can come only from Live Talk.
    const QImage talking = render(painter, frameAt(appearance(AppStatus::failed, true), t, 1));
    for (double degrees : {45.0, 90.0, 200.0})
        EXPECT_TRUE(shows(talking, onRing(degrees), colors::green())) << degrees;
    for (double degrees : {300.0, 330.0})
        EXPECT_FALSE(shows(talking, onRing(degrees), colors::green())) << degrees;
}

TEST(PlanetIcon, EqualFramesPaintTheSamePixels)
{
    Painter painter;
    const Frame frame = frameAt(appearance(AppStatus::idle, false), 800'000'000.5, 1);
    const QImage first = render(painter, frame);
    render(painter, frameAt(appearance(AppStatus::thinking, false), 800'000'003.0, 1)); // other caches in between
    EXPECT_EQ(render(painter, frame), first);
    // A new painter starts without the pictures the first one holds in memory, so equality here
    // shows that the result does not depend on a painter's past.
    EXPECT_EQ(render(*std::make_unique<Painter>(), frame), first);

    Frame drifted = frame;
    drifted.landOffset += 1; // half a pixel
    EXPECT_NE(render(painter, drifted), first);
}

// The blurred layers are drawn once per home and kept: a later painter reads them back and
// paints exactly the same pixels, and one whose kept pictures are damaged draws them again.
TEST(PlanetIcon, KeptLayersPaintTheSamePixelsAsDrawnOnes)
{
    // The temporary home comes before the cache path is asked for and before any painter is made,
    // so both work within the same home.
    test::TempHome home;
    const QString kept = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const Frame resting = frameAt(appearance(AppStatus::idle, false), 800'000'000.5, 2);
    const Frame busy = frameAt(appearance(AppStatus::thinking, false), 800'000'003.0, 2);
    Painter drawing(2);
    const QImage drawnResting = render(drawing, resting);
    const QImage drawnBusy = render(drawing, busy);
    // The pictures are kept from a worker.
    QThreadPool::globalInstance()->waitForDone();

    const auto keptFiles = [&] {
        QStringList files;
        QDirIterator it(kept, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    };
    const QStringList files = keptFiles();
    EXPECT_GE(files.size(), 3) << "the globe's shadows, the aura and the resting ring";

    // This painter has drawn nothing yet, so the blurred layers have to come from the kept files
    // or be drawn afresh; either way the pixels must match.
    Painter reading(2);
    EXPECT_EQ(render(reading, resting), drawnResting);
    EXPECT_EQ(render(reading, busy), drawnBusy);

    // Cutting the files to 100 bytes leaves them present but incomplete, so finding a file is not
    // enough: the painter has to notice that it cannot be used.
    for (const QString &file : files)
        QFile(file).resize(100);
    Painter redrawing(2);
    EXPECT_EQ(render(redrawing, resting), drawnResting);
    EXPECT_EQ(render(redrawing, busy), drawnBusy);
    // The replacements are written by a worker too, so their sizes are read only after it is done.
    // A size above 100 shows that the cut file was written over.
    QThreadPool::globalInstance()->waitForDone();
    for (const QString &file : files)
        EXPECT_GT(QFileInfo(file).size(), 100) << file.toStdString() << " is kept again";
}

TEST(PlanetIcon, IconTakesHitsInTheShapeOfACircle)
{
    // The circle has radius 36 around (36, 36). Its edge counts, as (36, 0) lies exactly 36 away,
    // while (2, 2) and (70, 70) are both about 48 away, in the corners of the square.
    EXPECT_TRUE(hits({36, 36}));
    EXPECT_TRUE(hits({36, 0}));
    EXPECT_TRUE(hits({71.9, 36}));
    EXPECT_FALSE(hits({2, 2}));
    EXPECT_FALSE(hits({70, 70}));
    EXPECT_TRUE(iconShape().contains(QPoint(36, 36)));
    EXPECT_FALSE(iconShape().contains(QPoint(2, 2)));
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the view still paints while being counted.
        return false;
    }
};

TEST(TavroIconView, RepaintsOnlyWhenItsPictureChanges)
{
    ManualClock clock(json::dateFromSeconds(800'000'000.25));
    TavroIconView view(clock);
    PaintCounter counter;
    view.installEventFilter(&counter);
    view.show();
    QCoreApplication::processEvents();
    ASSERT_GE(counter.paints, 1);
    const double t = json::dateToSeconds(clock.now());
    // Guards the test's own premise: these 2 milliseconds must not cross into another frame, or
    // the count of zero below would fail for a good reason.
    ASSERT_EQ(frameAt(view.frame().appearance, t, view.devicePixelRatioF()),
              frameAt(view.frame().appearance, t + 0.002, view.devicePixelRatioF()));

    counter.paints = 0;
    clock.advance(std::chrono::milliseconds(2));
    view.advance();
    view.setStatus(AppStatus::idle, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0) << "nothing visible changed";

    // Half a second does change the picture. The second advance finds the clock where it was, and
    // Qt merges pending updates, so one paint is expected for both calls.
    clock.advance(std::chrono::milliseconds(500));
    view.advance();
    view.advance();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);

    counter.paints = 0;
    // The clock stands still here, so the repaint is due to the status alone and does not wait for
    // a step.
    view.setStatus(AppStatus::failed, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(view.frame().appearance.statusColor, colors::red());
    EXPECT_EQ(view.accessibleName(), "Tavro Agent. Single click opens chat bar. Double click starts listening.");
}

// A resting icon steps five times a second however often its picture changes; the turning
// ring of a busy one follows the 30-a-second timeline.
TEST(TavroIconView, RestingStepsFiveTimesASecondAndTheTurningRingThirty)
{
    ManualClock clock(json::dateFromSeconds(800'000'000.25));
    TavroIconView view(clock);
    view.show();
    QCoreApplication::processEvents();
    for (int step = 0; step < 20; ++step) {
        clock.advance(std::chrono::milliseconds(200));
        view.advance();
        // Five steps a second means at least 200 milliseconds between them. The upper bound of
        // 1000 matches the 30 ticks at which the search for the next change stops.
        EXPECT_GE(view.nextStepMs(), TavroIconView::restingStepTicks * 1000 / 30) << step;
        EXPECT_LE(view.nextStepMs(), 1000) << step;
    }
    view.setStatus(AppStatus::working, false);
    // Starts at the longest wait, so that any shorter one replaces it. Only the quickest is
    // compared, because single steps of a busy icon may be longer.
    int quickest = 1000;
    for (int step = 0; step < 20; ++step) {
        clock.advance(std::chrono::milliseconds(33));
        view.advance();
        quickest = std::min(quickest, view.nextStepMs());
    }
    // Integer division makes this 33 milliseconds, one tick of the timeline.
    EXPECT_EQ(quickest, 1000 / 30);
    view.hide();
    // A hidden view answers -1, which stands for no next step, rather than a delay.
    EXPECT_EQ(view.nextStepMs(), -1);
}

TEST(SecondCursorView, ArrowAndDotSitWhereTheGlyphNeedsThem)
{
    const QPainterPath arrow = SecondCursorView::cursorShape(QRectF(0, 0, 34, 34));
    const QList<QPointF> expected{{3, 2}, {4, 29}, {13, 20}, {18, 31}, {24, 28}, {19, 17}, {29, 17}};
    // At least, not exactly, as many elements: closing the outline may add one after the seven
    // corners.
    ASSERT_GE(arrow.elementCount(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(QPointF(arrow.elementAt(int(i))), expected[i]) << i;

    const QImage glyph = SecondCursorView::render(1);
    EXPECT_TRUE(shows(glyph, {23, 26}, colors::blue())) << "dot";
    EXPECT_TRUE(shows(glyph, {8, 14}, colors::white())) << "arrow's body";
    EXPECT_LT(glyph.pixelColor(31, 4).alpha(), 20) << "beside the arrow";

    // Without a compositor the window is cut to what the glyph covers.
    const QRegion shape = SecondCursorView::glyphShape();
    for (QPoint inside : {QPoint(4, 4), QPoint(8, 14), QPoint(20, 27), QPoint(23, 26), QPoint(27, 17)})
        EXPECT_TRUE(shape.contains(inside)) << inside.x() << "," << inside.y();
    // These lie within the glyph's square but off the arrow and dot, so a region covering the
    // whole square would fail.
    for (QPoint outside : {QPoint(31, 4), QPoint(1, 32), QPoint(30, 30)})
        EXPECT_FALSE(shape.contains(outside)) << outside.x() << "," << outside.y();
}

} // namespace
