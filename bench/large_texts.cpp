// A 50 MB reply streamed from a local server into the model, and a 5 MB paste sent from
// the composer, with no window: how long the GUI thread is held at a stretch (a 1 ms
// heartbeat timer on it; a gap in its beats is a stretch nothing else could run in), what
// the completion and the submit cost, and how much of each text the stores keep.
#include "AppModel.h"
#include "AppServices.h"
#include "EventStreamServer.h"
#include "TranscriptBench.h"
#include "core/WriteQueue.h"
#include "platform/linux/SettingsDefaults.h"
#include "services/SessionArchiveStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {

// The benchmark reaches the answer path the way the model's own tests do, so the stream
// and its completion can be timed apart.
struct TaskProbe {
    using Response = AppModel::StreamingAIResponse;
    // The client and messages are taken by value so that the coroutine frame owns them across its
    // suspensions; the model is only referenced and must outlive the task. `out` is shared with
    // the caller and stays empty when the stream ends without a response, which is how a failed
    // stream is told apart.
    static QCoro::Task<void> stream(AppModel &model, OpenAICompatibleClient client, QList<ChatMessage> messages,
                                    std::shared_ptr<std::optional<Response>> out)
    {
        const CancelToken never;
        auto response = co_await model.askAIStreaming(client, messages, false, never);
        if (response)
            *out = *response;
    }
    static void complete(AppModel &model, const Response &response)
    {
        model.completeStreamedAssistant(response.text, response.streamedMessageID, false);
    }
};

} // namespace tavro::test

using namespace tavro;
using namespace tavro::bench;

namespace {

constexpr qsizetype kReplyBytes = 50 * 1024 * 1024;
constexpr qsizetype kTokenCharacters = 2000;
constexpr qsizetype kPasteCharacters = 5 * 1024 * 1024;

// Repeats a 75-character sentence until the size is reached, then cuts it off: for 2000
// characters, 27 copies make 2025 and the last 25 are dropped. The text is plain ASCII with
// nothing JSON must escape, so one character stays one byte in the stream.
QString prose(qsizetype size)
{
    const QString words = u"the assistant read the quarterly budget notes and wrote a summary of them. "_s;
    QString text;
    text.reserve(size);
    while (text.size() < size)
        text += words;
    text.truncate(size);
    return text;
}

// The whole event stream of a reply of kReplyBytes characters.
QByteArray streamBody()
{
    const QString token = prose(kTokenCharacters);
    QByteArray body;
    const QJsonObject choice{{u"index"_s, 0}, {u"delta"_s, QJsonObject{{u"content"_s, token}}}};
    const QByteArray event =
        "data: " + QJsonDocument(QJsonObject{{u"choices"_s, QJsonArray{choice}}}).toJson(QJsonDocument::Compact) +
        "\n\n";
    body.reserve(event.size() * (kReplyBytes / kTokenCharacters) + 32);
    // Integer division: 52,428,800 / 2000 gives 26,214 identical events, which carry 52,428,000
    // characters of content. The JSON around each token comes on top of that in the body.
    for (qsizetype i = 0; i < kReplyBytes / kTokenCharacters; ++i)
        body += event;
    return body + "data: [DONE]\n\n";
}

// The gaps between the beats of a 1 ms timer on the GUI thread.
class Heartbeat {
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        // A timer held up by a busy thread fires once when the loop is free again, not once for
        // each missed beat, so a 70 ms block shows as one gap of about 70 ms rather than many
        // short ones.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_gaps.push_back(double(now - m_last) / 1e6);
            m_last = now;
        });
    }
    // The clock restarts together with `m_last`, so the first gap runs from this call and a block
    // that begins before the first beat is still counted. Clearing the gaps lets one object
    // measure several phases in turn.
    void start()
    {
        m_gaps.clear();
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // Records nothing itself: a blocked stretch enters the gaps only when a later beat ends it, so
    // the event loop has to run between the work measured and this call.
    void stop() { m_timer.stop(); }
    double longest() const { return m_gaps.empty() ? 0 : *std::max_element(m_gaps.begin(), m_gaps.end()); }
    // Strictly above the limit: gaps of 1, 50 and 60 ms with a limit of 50 count as one.
    double over(double ms) const { return double(std::count_if(m_gaps.begin(), m_gaps.end(), [ms](double g) { return g > ms; })); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<double> m_gaps;
};

double peakMegabytes()
{
    // Linux reports `ru_maxrss` in kilobytes, hence the single division by 1024. It is the peak of
    // the whole process and never falls, so it includes the stream body built here and whatever
    // ran earlier in the same process.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

qint64 settingsFileBytes()
{
    // The QSettings object serves only to resolve the path. The size is that of the file on disk,
    // 0 if there is none, so values not yet synced are not counted.
    return QFileInfo(QSettings(QSettings::IniFormat, QSettings::UserScope, u"Tavro"_s, u"TavroAgent"_s).fileName())
        .size();
}

// Waits in the event loop, as the running program does, until `done` holds.
void serveUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer waited;
    waited.start();
    // `done` is checked only between passes, so one long event can overrun the limit. Nothing
    // tells the caller which condition ended the wait; it has to look at its own result.
    while (!done() && waited.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

void BM_FiftyMegabyteReplyInTheModel(benchmark::State &state)
{
    QTemporaryDir home;
    // The home is set before the services are built. The directory is declared first and so
    // removed last, after the services and the model have gone.
    useHome(home.path());
    EventStreamServer server(streamBody(), 256 * 1024);
    AppServices services;
    QCoro::waitFor(services.start());
    AppModel &model = services.model();
    const ProviderConfiguration config{u"custom"_s, u"Local"_s, u"local-model"_s, server.baseAddress()};
    Heartbeat beat;

    std::vector<double> streamLongest, streamOver50, completeMs, turnLongest, wholeSeconds;
    qsizetype shown = 0;
    qsizetype archived = 0;
    for (auto _ : state) {
        QList<ChatMessage> messages{
            ChatMessage::make(ChatMessage::Role::user, u"Tell me a long story."_s, QDateTime::currentDateTimeUtc())};
        OpenAICompatibleClient client(services.http(), config, u"bench-key"_s);
        auto response = std::make_shared<std::optional<test::TaskProbe::Response>>();
        QElapsedTimer whole;
        whole.start();
        // Started before the stream because a QCoro task runs at once up to its first suspension,
        // and that part belongs in the gaps too.
        beat.start();
        bool ended = false;
        auto task = test::TaskProbe::stream(model, client, messages, response);
        // The task and the flag are passed as parameters, not captured: parameters live in the
        // coroutine frame, while captures would die with the temporary lambda at the end of this
        // statement, before the coroutine resumes.
        auto finished = [](QCoro::Task<void> t, bool *flag) -> QCoro::Task<void> {
            co_await std::move(t);
            *flag = true;
        }(std::move(task), &ended);
        serveUntil([&] { return ended; }, 600'000);
        beat.stop();
        // Empty both after the time limit and after a stream that ended without a response;
        // `**response` below relies on this check.
        if (!*response) {
            state.SkipWithError("the stream did not end");
            return;
        }
        streamLongest.push_back(beat.longest());
        streamOver50.push_back(beat.over(50));

        // The completion, then the rest of its turn and the writes it hands over.
        beat.start();
        QElapsedTimer t;
        t.start();
        test::TaskProbe::complete(model, **response);
        // Only the synchronous call is timed here. Work it leaves to later turns of the event loop
        // shows in `turnLongest` instead.
        completeMs.push_back(double(t.nsecsElapsed()) / 1e6);
        serveFor(300);
        records::WriteQueue::shared().finish();
        serveFor(50);
        beat.stop();
        turnLongest.push_back(beat.longest());
        // Includes the two `serveFor` calls and the wait on the write queue, so it is longer than
        // the stream and completion alone.
        wholeSeconds.push_back(double(whole.nsecsElapsed()) / 1e9);
        // Overwritten in each iteration, so the two size counters describe the last one.
        shown = model.messages().last().content.size();
        archived = model.sessionArchive().isEmpty() ? 0 : model.sessionArchive().first().text.size();
    }
    spread(state, "stream_longest_block_ms", streamLongest);
    spread(state, "stream_blocks_over_50ms", streamOver50);
    spread(state, "completion_ms", completeMs);
    spread(state, "completion_turn_longest_block_ms", turnLongest);
    spread(state, "whole_reply_s", wholeSeconds);
    state.counters["reply_characters_shown"] = double(shown);
    state.counters["archived_characters"] = double(archived);
    state.counters["settings_file_bytes"] = double(settingsFileBytes());
    state.counters["peak_rss_mb"] = peakMegabytes();
    state.SetLabel("target: no block over 50 ms in the model; the stored copy capped");
}

void BM_FiveMegabytePasteInTheModel(benchmark::State &state)
{
    QTemporaryDir home;
    useHome(home.path());
    AppServices services;
    QCoro::waitFor(services.start());
    AppModel &model = services.model();
    // Answered, not acted on; without a keyring the question ends at once.
    model.setSafetyMode(SafetyMode::chatOnly);
    Heartbeat beat;
    const QString paste = prose(kPasteCharacters);

    std::vector<double> submitMs, longest, over50;
    for (auto _ : state) {
        beat.start();
        QElapsedTimer t;
        t.start();
        model.setTypedMessage(paste);
        model.sendTypedMessage();
        // Covers both setting the text and sending it, up to the return of the call; the paste
        // itself was built before the loop.
        submitMs.push_back(double(t.nsecsElapsed()) / 1e6);
        // Either ending will do, since the GUI thread is measured and not the answer.
        serveUntil([&] { return model.status() == AppStatus::failed || model.status() == AppStatus::completed; },
                   30'000);
        serveFor(300);
        records::WriteQueue::shared().finish();
        serveFor(50);
        beat.stop();
        longest.push_back(beat.longest());
        over50.push_back(beat.over(50));
        // Called after the heartbeat has stopped, so that its cost stays out of the gaps.
        model.stopAll();
        serveFor(50);
    }
    spread(state, "submit_ms", submitMs);
    spread(state, "longest_block_ms", longest);
    spread(state, "blocks_over_50ms", over50);
    // Searched by role because the archive may also hold other entries; with no user entry the
    // counter is 0. An uncapped copy would count 5,242,880 characters.
    const auto pasted = std::find_if(model.sessionArchive().cbegin(), model.sessionArchive().cend(),
                                     [](const SessionArchiveEntry &e) { return e.role == ChatMessage::Role::user; });
    state.counters["archived_characters"] = double(pasted == model.sessionArchive().cend() ? 0 : pasted->text.size());
    state.counters["history_user_text_characters"] =
        double(model.taskHistory().isEmpty() ? 0 : model.taskHistory().first().userText.size());
    state.counters["settings_file_bytes"] = double(settingsFileBytes());
    state.SetLabel("target: no block over 50 ms in the model; the stored copies capped");
}

} // namespace

// A fixed count keeps the library from choosing its own number of repeats; each spread here rests
// on two values.
BENCHMARK(BM_FiftyMegabyteReplyInTheModel)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FiveMegabytePasteInTheModel)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
