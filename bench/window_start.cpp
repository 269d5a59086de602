// Starts the whole program until its main window has painted, and a bare Qt Widgets window
// started the same way, and compares the time and the resident memory at that moment.
// Both run on the offscreen platform in a home of their own, without a session bus.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

const char *const target = "target: tavro start <= 2x bare window; resident memory <= 2.5x bare window";
constexpr QByteArrayView paintedLine = "The main window is painted.";

qint64 residentKiB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

struct Start {
    double seconds = 0;
    qint64 residentKiB = 0;
};

// Runs `program` until it prints the painted line; its resident memory then, and it is ended.
Start startOnce(const QString &program, const QStringList &arguments)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    env.insert(u"XDG_CACHE_HOME"_s, home.filePath(u"cache"_s));
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"disabled:"_s);
    env.insert(u"QT_LOGGING_RULES"_s, u"tavro.windows.main.info=true"_s);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QByteArray output;
    const QDeadlineTimer deadline(60'000);
    while (!output.contains(paintedLine) && !deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(int(deadline.remainingTime()));
        output += process.readAll();
    }
    Start start;
    start.seconds = double(clock.nsecsElapsed()) / 1e9;
    if (output.contains(paintedLine))
        start.residentKiB = residentKiB(process.processId());
    ::kill(pid_t(process.processId()), SIGTERM);
    process.waitForFinished(30'000);
    return start;
}

void measure(benchmark::State &state, const QString &program, const QStringList &arguments)
{
    if (!QFileInfo(program).isExecutable()) {
        state.SkipWithError("the program is not built");
        return;
    }
    qint64 resident = 0;
    for (auto _ : state) {
        const Start start = startOnce(program, arguments);
        if (start.residentKiB == 0) {
            state.SkipWithError("the window never painted");
            return;
        }
        state.SetIterationTime(start.seconds);
        resident = std::max(resident, start.residentKiB);
    }
    state.counters["resident_MiB"] = double(resident) / 1024;
    state.SetLabel(target);
}

void BM_TavroToFirstPaint(benchmark::State &state)
{
    measure(state, QCoreApplication::applicationDirPath() + u"/../tavro"_s, {});
}
BENCHMARK(BM_TavroToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareWindowToFirstPaint(benchmark::State &state)
{
    measure(state, QCoreApplication::applicationFilePath(), {u"--bare-window"_s});
}
BENCHMARK(BM_BareWindowToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The bare window: a 620 by 720 widget that reports its first paint as the program does.
class BareWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_painted) {
            m_painted = true;
            std::fprintf(stderr, "%s\n", paintedLine.data());
            std::fflush(stderr);
        }
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArrayView(argv[1]) == "--bare-window") {
        QApplication app(argc, argv);
        BareWindow window;
        window.resize(620, 720);
        window.show();
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
