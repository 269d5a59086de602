#pragma once

// What the chat transcript's benchmarks share: main-thread CPU, the frames a window hands
// to the window system and who painted in them, a conversation of mixed messages.
#include "BenchHome.h"
#include "WindowCost.h"
#include "models/ChatMessage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace tavro::bench {

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A figure over the runs: its median as `name`, and `name_min`, `name_max`.
inline void spread(benchmark::State &state, const std::string &name, std::vector<double> values)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    state.counters[name] = values[values.size() / 2];
    state.counters[name + "_min"] = values.front();
    state.counters[name + "_max"] = values.back();
}

// Serves the event loop for a while (animations, the last frame), sleeping between events.
inline void serveFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// A conversation as people have them: short questions, answers of a few lines, now and
// then a long one.
inline QList<ChatMessage> conversation(int count)
{
    QList<ChatMessage> messages;
    messages.reserve(count);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        const bool user = i % 2 == 0;
        const int length = user ? 40 + (i * 37) % 80 : ((i % 10 == 9) ? 1200 : 120 + (i * 53) % 400);
        messages.append(ChatMessage::make(user ? ChatMessage::Role::user : ChatMessage::Role::assistant,
                                          sentence(i, length), now.addSecs(i - count)));
    }
    return messages;
}

// The frames one window hands to the window system (a repaint pass that painted
// something) and the paints in them: those of one watched widget and its children, with
// the paints of two areas of it told apart, and everyone else's.
class FrameCounter final : public QObject {
public:
    explicit FrameCounter(QWidget *window) : m_window(window)
    {
        m_clock.start();
        qApp->installEventFilter(this);
    }
    ~FrameCounter() override { qApp->removeEventFilter(this); }

    // The widget whose paints are expected, and two areas of it (in its coordinates).
    void watch(QWidget *widget, std::function<QRect()> first = {}, std::function<QRect()> second = {})
    {
        m_watched = widget;
        m_areas[0] = std::move(first);
        m_areas[1] = std::move(second);
    }
    void reset()
    {
        frameTimes.clear();
        watchedPaints = 0;
        areaPaints[0] = areaPaints[1] = 0;
        otherPaints.clear();
        paintedArea.clear();
        beneathPaints = 0;
        m_inFrame = false;
    }

    int frames() const { return int(frameTimes.size()); }
    // The most frames within any one second.
    int mostFramesInASecond() const
    {
        int most = 0;
        for (size_t a = 0, b = 0; b < frameTimes.size(); ++b) {
            while (frameTimes[b] - frameTimes[a] >= 1'000'000'000)
                ++a;
            most = std::max(most, int(b - a + 1));
        }
        return most;
    }
    int otherPaintCount() const
    {
        int n = 0;
        for (int c : otherPaints)
            n += c;
        return n;
    }

    std::vector<qint64> frameTimes;
    int watchedPaints = 0;
    int areaPaints[2] = {0, 0};
    QHash<QString, int> otherPaints;
    // The pixels each kind of widget painted, over all frames.
    QHash<QString, qint64> paintedArea;
    int beneathPaints = 0;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (!object->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(object);
        if (event->type() == QEvent::UpdateRequest && widget == m_window) {
            m_inFrame = false;
        } else if (event->type() == QEvent::Paint && widget->window() == m_window) {
            if (!m_inFrame) {
                m_inFrame = true;
                frameTimes.push_back(m_clock.nsecsElapsed());
            }
            qint64 area = 0;
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                area += qint64(r.width()) * r.height();
            paintedArea[QString::fromLatin1(widget->metaObject()->className())] += area;
            if (m_watched && (widget == m_watched || m_watched->isAncestorOf(widget))) {
                ++watchedPaints;
                const QRegion painted =
                    static_cast<QPaintEvent *>(event)->region().translated(widget->mapTo(m_watched, QPoint(0, 0)));
                for (int i = 0; i < 2; ++i)
                    if (m_areas[i] && painted.intersects(m_areas[i]()))
                        ++areaPaints[i];
            } else if (m_watched && (static_cast<QPaintEvent *>(event)->region().translated(widget->mapTo(m_window, QPoint(0, 0))) -
                                     QRect(m_watched->mapTo(m_window, QPoint(0, 0)), m_watched->size()))
                                        .isEmpty()) {
                // The background under the watched widget, where it painted: not a repaint of its own.
                ++beneathPaints;
            } else {
                const QString name = widget->objectName();
                ++otherPaints[QString::fromLatin1(widget->metaObject()->className()) +
                              (name.isEmpty() ? QString() : u"#"_s + name)];
            }
        }
        return false;
    }

private:
    QWidget *m_window;
    QWidget *m_watched = nullptr;
    std::function<QRect()> m_areas[2];
    QElapsedTimer m_clock;
    bool m_inFrame = false;
};

// A person reading as the reply grows: as soon as there is more to see below, they scroll
// to the end, at most once a display frame (60 a second), as a hand on the wheel does.
class Reader {
public:
    explicit Reader(QScrollBar *bar)
    {
        m_follow.setTimerType(Qt::PreciseTimer);
        m_follow.setInterval(17);
        QObject::connect(&m_follow, &QTimer::timeout, bar, [bar, this] {
            if (bar->value() < bar->maximum()) {
                bar->setValue(bar->maximum());
                ++scrolls;
            }
        });
        m_follow.start();
    }
    int scrolls = 0;

private:
    QTimer m_follow;
};

} // namespace tavro::bench
