// Start to the first frame on screen: tavro with an empty home (a first launch) and with
// full stores (a long-used home: the stores full, its cache kept from an earlier run), a Qt
// terminal (qterminal) and a bare Qt Widgets window, each started the same way on a bare
// Xvfb of this run's own (no window manager, no tray, no session bus), in a fresh home, one
// after the other in alternating rounds. A start's first frame is the first grab of the
// screen that no longer shows the root alone (the resident memory is read then); it goes on
// to the first grab in which the program's largest window shows no root at all. The grabs
// start once a window is mapped and take only the mapped windows' area (see mappedWindows).
// From there the largest window is watched for a while (TAVRO_START_WATCH ms, 1500): its last
// new picture after it was drawn whole, and how many there were, is what a person sees of
// a window that lays itself out again (a text cursor's blink is no new picture).
//
// TAVRO_START_ROUNDS sets the number of rounds (15); TAVRO_START_FRAMES names a folder that
// gets both grabs of each program's first round as PNGs.
#include "BenchHome.h"
// A bare X server, as the launch tests start one.
#include "support/BareXServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

const char *const target = "target: tavro's first frame (empty and full stores) <= qterminal's; "
                           "no new picture of its window once it is drawn whole; "
                           "resident memory <= 2.5x the bare window";

struct Program {
    const char *name;
    QString path;
    QStringList arguments;
    // The home every start of this program gets a fresh copy of; none for an empty one.
    QString homeTemplate;
};

struct Start {
    // The first frame: the first grab that no longer shows the root alone.
    double ms = 0;
    // The program's largest window drawn whole: the first grab where none of it shows the root.
    double windowMs = 0;
    // Its last new picture while it was watched (the drawn-whole one when nothing changed),
    // and the number of new pictures after that one.
    double settledMs = 0;
    int changes = 0;
    double residentMiB = 0;
};

// Where two grabs of one area differ, ignoring what a blinking text cursor changes (a strip
// at most 3 pixels wide): empty when they show the same.
QRect changedArea(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QRect(QPoint(0, 0), b.size());
    QRect changed;
    for (int y = 0; y < a.height(); ++y) {
        const auto *ra = reinterpret_cast<const uint32_t *>(a.constScanLine(y));
        const auto *rb = reinterpret_cast<const uint32_t *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if ((ra[x] & 0xffffff) != (rb[x] & 0xffffff))
                changed |= QRect(x, y, 1, 1);
        }
    }
    return changed.width() <= 3 ? QRect() : changed;
}

double residentMiB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// A bare X server of the benchmark's own, and its screen as grabs.
class Screen {
public:
    bool open()
    {
        if (!m_server.ready())
            return false;
        m_connection = m_server.connection();
        m_display = QString::fromLatin1(m_server.display());
        m_root = m_server.root();
        // A colour no program paints for a background: on the server's black root, a
        // terminal's black area or a transparent window would pass for a frame or for none.
        xcb_change_window_attributes(m_connection, m_root->root, XCB_CW_BACK_PIXEL, &rootColour);
        xcb_clear_area(m_connection, 0, m_root->root, 0, 0, 0, 0);
        return showsRootOnly(grab(bounds()));
    }

    const QString &display() const { return m_display; }
    QRect bounds() const { return {0, 0, m_root->width_in_pixels, m_root->height_in_pixels}; }

    // What the screen shows in `area` (kept on the screen).
    QImage grab(QRect area) const
    {
        area &= bounds();
        if (area.isEmpty())
            return {};
        xcb_get_image_cookie_t cookie =
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root->root, int16_t(area.x()), int16_t(area.y()),
                          uint16_t(area.width()), uint16_t(area.height()), ~0u);
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(m_connection, cookie, nullptr), &std::free);
        if (!reply || xcb_get_image_data_length(reply.get()) < area.width() * area.height() * 4)
            return {};
        QImage image(xcb_get_image_data(reply.get()), area.width(), area.height(), area.width() * 4,
                     QImage::Format_RGB32);
        image = image.copy();
        image.setOffset(area.topLeft());
        return image;
    }

    static bool showsRootOnly(const QImage &grabbed)
    {
        return !grabbed.isNull() && countRoot(grabbed) == qint64(grabbed.width()) * grabbed.height();
    }

    // Whether no pixel of `area` (inside the grab) still shows the root.
    bool covers(const QImage &grabbed, QRect area) const
    {
        area &= QRect(grabbed.offset(), grabbed.size());
        return !area.isEmpty() && countRoot(grabbed.copy(area.translated(-grabbed.offset()))) == 0;
    }

    // Nothing is painted before a window maps, so the grabs wait for one; and outside the
    // mapped windows a screen without a window manager shows the root, so only their area
    // is grabbed. A grab of the whole screen holds the single-threaded server for about
    // 2 ms, which would delay every request of the start it measures.
    std::vector<QRect> mappedWindows() const { return m_server.mappedWindows(); }

    // The whole screen as it was when `grabbed` was taken, to look at.
    QImage picture(const QImage &grabbed) const
    {
        QImage screen(bounds().size(), QImage::Format_RGB32);
        screen.fill(QColor::fromRgb(rootColour));
        QPainter(&screen).drawImage(grabbed.offset(), grabbed);
        return screen;
    }

private:
    static constexpr uint32_t rootColour = 0x3a6ea5;

    // Each pixel's fourth byte is no colour (where a window with an alpha channel lies it
    // holds that window's alpha): only the colour counts.
    static qint64 countRoot(const QImage &image)
    {
        qint64 count = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto *row = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                count += (row[x] & 0xffffff) == rootColour;
        }
        return count;
    }

    test::BareXServer m_server;
    QString m_display;
    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_root = nullptr;
};

bool copyTree(const QString &from, const QString &to)
{
    QDir source(from);
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo &entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = to + u'/' + entry.fileName();
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// Starts the program in `home` and times it to its first frame; with `runFor`, lets it run
// that long after it before it is ended.
std::optional<Start> startIn(const Screen &screen, const Program &program, const QDir &home, int runFor = 0,
                             const QString &framesFolder = {})
{
    // The last program's windows are gone before the next one starts.
    const QDeadlineTimer settled(5'000);
    while (!Screen::showsRootOnly(screen.grab(screen.bounds())) || !screen.mappedWindows().empty()) {
        if (settled.hasExpired())
            return std::nullopt;
        QThread::msleep(5);
    }
    QProcessEnvironment env = bench::environmentInHome(home);
    env.insert(u"DISPLAY"_s, screen.display());
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"disabled:"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.remove(u"QT_LOGGING_RULES"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());

    QElapsedTimer clock;
    clock.start();
    process.start(program.path, program.arguments);
    std::optional<Start> start;
    const QDeadlineTimer deadline(30'000);
    QImage firstFrame;
    QImage windowDrawn;
    std::vector<QImage> later;
    const int watchFor = qEnvironmentVariableIntValue("TAVRO_START_WATCH") > 0
                             ? qEnvironmentVariableIntValue("TAVRO_START_WATCH")
                             : 1'500;
    while (!deadline.hasExpired() && !process.waitForFinished(0)) {
        const std::vector<QRect> windows = screen.mappedWindows();
        if (windows.empty()) {
            QThread::usleep(200);
            continue;
        }
        QRect area;
        for (const QRect &window : windows)
            area |= window;
        const qint64 grabStart = clock.nsecsElapsed();
        const QImage frame = screen.grab(area);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        // The server is left as long again to itself, so that the grabs take at most half of it
        // from the program while it draws.
        const auto pause = [&] { QThread::usleep(std::max<qint64>(clock.nsecsElapsed() - grabStart, 0) / 1000); };
        if (frame.isNull()) {
            pause();
            continue;
        }
        if (!start && !Screen::showsRootOnly(frame)) {
            start = Start{ms, 0, 0, 0, residentMiB(process.processId())};
            firstFrame = frame;
        }
        const QRect largest = *std::ranges::max_element(
            windows, {}, [](const QRect &r) { return qint64(r.width()) * r.height(); });
        if (start && start->windowMs == 0 && screen.covers(frame, largest)) {
            start->windowMs = ms;
            start->settledMs = ms;
            windowDrawn = frame;
            later.push_back(frame);
        } else if (start && start->windowMs > 0) {
            // Only the largest window counts: the icon above it moves on its own.
            const QRect inFrame = largest.translated(-frame.offset());
            const QRect inLast = largest.translated(-later.back().offset());
            QImage before = later.back().copy(inLast), now = frame.copy(inFrame);
            for (const QRect &other : windows) {
                if (other == largest || !other.intersects(largest))
                    continue;
                const QRect covered = other.translated(-largest.topLeft());
                QPainter(&before).fillRect(covered, Qt::black);
                QPainter(&now).fillRect(covered, Qt::black);
            }
            if (!changedArea(before, now).isNull()) {
                start->settledMs = ms;
                ++start->changes;
                later.push_back(frame);
            }
            if (ms - start->windowMs >= watchFor)
                break;
        }
        pause();
    }
    if (start && start->windowMs == 0)
        start.reset();
    if (start && !framesFolder.isEmpty()) {
        for (const auto &[frame, what] : {std::pair{firstFrame, "first frame"}, std::pair{windowDrawn, "window drawn"}})
            screen.picture(frame).save(u"%1/%2, %3.png"_s.arg(framesFolder, QString::fromLatin1(program.name),
                                                               QString::fromLatin1(what)));
        for (std::size_t i = 1; i < later.size(); ++i)
            screen.picture(later[i]).save(u"%1/%2, change %3.png"_s.arg(framesFolder, QString::fromLatin1(program.name),
                                                                        QString::number(i)));
    }
    if (start && runFor > 0)
        process.waitForFinished(runFor);
    if (process.state() != QProcess::NotRunning) {
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(10'000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    return start;
}

// A fresh copy of the program's home for each start.
std::optional<Start> startOnce(const Screen &screen, const Program &program, const QString &framesFolder)
{
    QTemporaryDir home;
    if (!program.homeTemplate.isEmpty() && !copyTree(program.homeTemplate, home.path()))
        return std::nullopt;
    return startIn(screen, program, QDir(home.path()), 0, framesFolder);
}

// A home that a long-used program has: the full stores, written by the program's own stores,
// and what one run of the program left in its cache.
QString fullHome(const QTemporaryDir &dir, const Screen &screen, const QString &tavro)
{
    const QString home = dir.path();
    bench::useHome(home);
    bench::fillStores();
    if (!startIn(screen, {"tavro", tavro, {}, {}}, QDir(home), 2'000))
        return {};
    return home;
}

double percentile(std::vector<double> values, double p)
{
    std::ranges::sort(values);
    return values[std::size_t(p * double(values.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArrayView(argv[1]) == "--help") {
        std::printf("%s\n", target);
        return 0;
    }
    QCoreApplication app(argc, argv);
    // The full home's stores are written where the program reads them.
    QCoreApplication::setApplicationName(u"TavroAgent"_s);
    QCoreApplication::setOrganizationName(u"Tavro"_s);
    const int asked = qEnvironmentVariableIntValue("TAVRO_START_ROUNDS");
    const int rounds = asked > 0 ? asked : 15;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString qterminal = QStandardPaths::findExecutable(u"qterminal"_s);
    const QString framesFolder = qEnvironmentVariable("TAVRO_START_FRAMES");

    Screen screen;
    if (!screen.open()) {
        std::fprintf(stderr, "window_start: could not start Xvfb\n");
        return 1;
    }
    const QString tavro = dir + u"/../tavro"_s;
    QTemporaryDir full;
    std::vector<Program> programs{
        {"tavro, empty home", tavro, {}, {}},
        {"qterminal", qterminal, {}, {}},
        {"bare Qt window", dir + u"/tavro_bare_window"_s, {}, {}},
        {"tavro, full stores", tavro, {}, fullHome(full, screen, tavro)},
    };
    if (programs[3].homeTemplate.isEmpty()) {
        std::fprintf(stderr, "window_start: could not make the full home\n");
        return 1;
    }
    for (const Program &program : programs) {
        if (!QFileInfo(program.path).isExecutable()) {
            std::fprintf(stderr, "window_start: %s is not installed or built\n", program.name);
            return 1;
        }
    }

    std::vector<std::vector<Start>> starts(programs.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < programs.size(); ++i) {
            const std::optional<Start> start = startOnce(screen, programs[i], round == 0 ? framesFolder : QString());
            if (!start) {
                std::fprintf(stderr, "window_start: %s showed nothing, or never drew its window whole\n",
                             programs[i].name);
                return 1;
            }
            starts[i].push_back(*start);
        }
    }

    const auto table = [&](const char *title, double Start::*measure) {
        std::printf("%s, %d alternating rounds (ms: min / median / max; resident MiB median at the first frame)\n",
                    title, rounds);
        for (std::size_t i = 0; i < programs.size(); ++i) {
            std::vector<double> ms;
            std::vector<double> mib;
            std::vector<double> ratio;
            for (std::size_t r = 0; r < starts[i].size(); ++r) {
                ms.push_back(starts[i][r].*measure);
                mib.push_back(starts[i][r].residentMiB);
                ratio.push_back(starts[i][r].*measure / starts[1][r].*measure);
            }
            std::printf("  %-20s %7.1f / %7.1f / %7.1f   %6.1f MiB   %.2fx qterminal (pairwise median)\n",
                        programs[i].name, percentile(ms, 0), percentile(ms, 0.5), percentile(ms, 1),
                        percentile(mib, 0.5), percentile(ratio, 0.5));
        }
    };
    table("First frame on screen", &Start::ms);
    table("Largest window drawn whole", &Start::windowMs);
    table("Largest window's last new picture", &Start::settledMs);
    std::printf("New pictures of the largest window after it was drawn whole (min / median / max)\n");
    for (std::size_t i = 0; i < programs.size(); ++i) {
        std::vector<double> changes;
        for (const Start &start : starts[i])
            changes.push_back(start.changes);
        std::printf("  %-20s %3.0f / %3.0f / %3.0f\n", programs[i].name, percentile(changes, 0),
                    percentile(changes, 0.5), percentile(changes, 1));
    }
    std::printf("%s\n", target);
    return 0;
}
