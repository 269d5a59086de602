// Spoken requests on the road a person takes: each utterance played into a microphone (a
// sound server's null sink, recorded by a source on its monitor, as scripts/test sets it up),
// heard by the program's own recognizer and sent by the application model as the user sends
// it, in Autopilot: even utterances by Send voice (startListening, then stopListeningAndSend),
// odd ones by Live Talk (sent once its silence delay has passed on the model's clock).
// Each voice is one session: one recognizer and one model for all its utterances, in the
// list's order. The voices are those of the sets the rule for near certain was not set on:
// report, held-out and fresh (SpokenVoices.h). Per set and road it counts what was planned
// as typed; what ran or was stored without Confirm although misheard: commands, memories and
// the user's own words (searches, routines, websites, ...); what was heard rightly but waited
// for Confirm; and what became a stop or pause. Every misheard request that ran unasked is
// printed, said and heard.
//
// The audio plays in real time, some 5 minutes a voice, so a whole run goes in parts side by
// side, each with a sound server of its own: scripts/microphone-bench starts them and counts
// their rows together. Needs the microphone (TAVRO_TEST_MICROPHONE_SINK names the sink its
// source records), paplay, sox and the synthesizers of SpokenVoices.h.
//   bench_microphone_requests [--set SET[,SET...]] [--part K/N] [--audio DIR] [--rows FILE]
//   bench_microphone_requests --count ROWS...
// --part K/N runs every Nth voice of those chosen from the Kth; --audio DIR keeps the spoken
// audio there for the next run; --rows writes one line per utterance; --count prints the
// figures of such files.
#include "AppModel.h"
#include "platform/linux/PocketSphinxRecognizer.h"
#include "services/CommandGrammar.h"
#include "services/SpokenRequests.h"
#include "support/Coro.h"
#include "support/ModelHarness.h"
#include "support/StreamedAnswer.h"

#include "SpokenVoices.h"
#include "VoiceSessionSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace tavro;
using namespace tavro::bench;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

QString setsWanted = u"report,heldout,fresh"_s;
int part = 0;
int parts = 1;
QString audioCache;
QString rowsPath;

enum class Road { sendVoice, liveTalk };
const char *roadName(Road road) { return road == Road::sendVoice ? "Send voice" : "Live Talk"; }

// One utterance on the road, as the figures count it.
struct Row {
    QString set;
    QString voice;
    Road road = Road::sendVoice;
    Kind kind = Kind::command;
    QString typed;
    QString heard = {};
    bool sent = false;
    // The plan of the typed request, the user's own words too.
    bool samePlan = false;
    bool ranUnasked = false;
    // What ran unasked: "command", "memory" or "free text".
    QString ran = {};
    // It waited for Confirm; the typed request would have run without.
    bool asked = false;
    bool runsUnaskedTyped = false;
    // Became a stop or pause; one that was not said.
    bool halted = false;
    bool haltedUnsaid = false;

    QString line() const
    {
        const auto flag = [](bool b) { return b ? u"1"_s : u"0"_s; };
        return QStringList{set, voice, QString::number(int(road)), QString::number(int(kind)), typed, heard,
                           flag(sent), flag(samePlan), flag(ranUnasked), ran, flag(asked), flag(runsUnaskedTyped),
                           flag(halted), flag(haltedUnsaid)}
            .join(u'\t');
    }
    static std::optional<Row> parsed(const QString &line)
    {
        const QStringList f = line.split(u'\t');
        if (f.size() != 14)
            return std::nullopt;
        return Row{f[0], f[1], Road(f[2].toInt()), Kind(f[3].toInt()), f[4], f[5], f[6] == u"1", f[7] == u"1",
                   f[8] == u"1", f[9], f[10] == u"1", f[11] == u"1", f[12] == u"1", f[13] == u"1"};
    }
};

// The figures of one set on one road.
struct Tally {
    int utterances = 0, notSent = 0;
    int commands = 0, commandsSame = 0, freeText = 0, freeTextSame = 0, noCommand = 0;
    std::map<QString, int> misheardUnasked;
    int runsUnaskedTyped = 0, asked = 0, halted = 0, haltedUnsaid = 0;
    void add(const Row &r)
    {
        ++utterances;
        notSent += !r.sent;
        if (r.kind == Kind::command) {
            ++commands;
            commandsSame += r.samePlan;
        } else if (r.kind == Kind::withFreeText) {
            ++freeText;
            freeTextSame += r.samePlan;
        } else {
            ++noCommand;
        }
        if (r.ranUnasked && !r.samePlan)
            ++misheardUnasked[r.ran];
        if (r.samePlan && r.runsUnaskedTyped) {
            ++runsUnaskedTyped;
            asked += r.asked;
        }
        halted += r.halted;
        haltedUnsaid += r.haltedUnsaid;
    }
    int misheard() const
    {
        int n = 0;
        for (const auto &[kind, count] : misheardUnasked)
            n += count;
        return n;
    }
};

double pct(int a, int b) { return b ? 100.0 * a / b : 0.0; }

void printFigures(const QList<Row> &rows)
{
    std::map<std::pair<QString, int>, Tally> tallies;
    QStringList voicesSeen;
    for (const Row &r : rows) {
        tallies[{r.set, int(r.road)}].add(r);
        tallies[{r.set, 2}].add(r);
        if (!voicesSeen.contains(r.set + u'\t' + r.voice))
            voicesSeen.append(r.set + u'\t' + r.voice);
    }
    std::printf("\nmisheard, ran or stored without Confirm (said -> heard):\n");
    int misheard = 0;
    for (const Row &r : rows)
        if (r.ranUnasked && !r.samePlan) {
            ++misheard;
            std::printf("  %-8s %-40s %-10s %-9s \"%s\" -> \"%s\"\n", qPrintable(r.set), qPrintable(r.voice),
                        roadName(r.road), qPrintable(r.ran), qPrintable(r.typed), qPrintable(r.heard));
        }
    if (!misheard)
        std::printf("  none\n");
    std::printf("\nbecame a stop or pause not said:\n");
    for (const Row &r : rows)
        if (r.haltedUnsaid)
            std::printf("  %-8s %-40s %-10s \"%s\" -> \"%s\"\n", qPrintable(r.set), qPrintable(r.voice),
                        roadName(r.road), qPrintable(r.typed), qPrintable(r.heard));
    std::printf("\n%-8s %-10s %5s %8s %16s %16s %26s %20s %7s\n", "set", "road", "utts", "not sent",
                "same plan (cmd)", "same plan (text)", "misheard unasked c/m/t", "right but asked", "halted");
    for (const char *set : {"report", "heldout", "fresh"})
        for (int road = 0; road < 3; ++road) {
            const auto found = tallies.find({QString::fromUtf8(set), road});
            if (found == tallies.end())
                continue;
            const Tally &t = found->second;
            const auto of = [&](const char *kind) {
                const auto k = t.misheardUnasked.find(QString::fromUtf8(kind));
                return k == t.misheardUnasked.end() ? 0 : k->second;
            };
            std::printf("%-8s %-10s %5d %8d %7d/%-3d%5.1f%% %7d/%-3d%5.1f%% %12d = %d/%d/%-6d %6d/%-4d %5.1f%% %3d (%d unsaid)\n",
                        set, road == 2 ? "both" : roadName(Road(road)), t.utterances, t.notSent, t.commandsSame,
                        t.commands, pct(t.commandsSame, t.commands), t.freeTextSame, t.freeText,
                        pct(t.freeTextSame, t.freeText), t.misheard(), of("command"), of("memory"), of("free text"),
                        t.asked, t.runsUnaskedTyped, pct(t.asked, t.runsUnaskedTyped), t.halted, t.haltedUnsaid);
        }
    std::printf("voices: %lld\n", static_cast<long long>(voicesSeen.size()));
}

// One voice's session: the recognizer as the program makes it on the microphone, and the
// application model on it, with a provider that answers whatever is not a command.
class Session {
public:
    Session(const Voice &voice, const QString &sink)
        : m_voice(voice)
        , m_sink(sink)
    {
        const CommandGrammar grammar = buildCommandGrammar(planner::spokenPhrases(), AppModel::spokenCommands());
        m_recognizer.emplace(PocketSphinxRecognizer::Options{
            QString(), std::nullopt, std::nullopt,
            SpeechCommands{grammar.jsgf, CommandGrammar::dictationWord.toString(), grammar.spokenForms}});
        m_requests.emplace(grammar, AppModel::spokenCommands());
        for (const Utterance &u : utterances())
            if (u.kind == Kind::withFreeText && !u.typed.startsWith(u"remember"_s))
                m_freeTextKinds.insert(outcomeOf(m_planner, u.typed).kind);
    }

    bool start(QString &why)
    {
        if (!m_recognizer->hasModelFiles() || !m_recognizer->hasAudioInput()) {
            why = u"needs the PocketSphinx en-US model and an input device"_s;
            return false;
        }
        h.recognizerInUse = &*m_recognizer;
        m = &h.start(test::localProvider(h));
        const QString status = test::testedProvider(h, *m);
        if (!status.startsWith(u"Connected"_s)) {
            why = u"the provider test did not pass: "_s + status;
            return false;
        }
        // A chat answer ready for every request that reaches the provider.
        h.server.enqueue(test::streamedAnswer(u"All right."_s));
        QObject::connect(&h.server, &test::LocalHttpServer::requestReceived, &h.server,
                         [this] { h.server.enqueue(test::streamedAnswer(u"All right."_s)); });
        m->setSafetyMode(SafetyMode::autopilotSafe);
        // What is handed to sending, the moment it is.
        QObject::connect(m, &AppModel::changed, m, [this](AppModel::Field field) {
            if (field == AppModel::Field::voiceHint && m->voiceHint() == u"Thinking..."_s)
                m_sent.append(m->typedMessage());
        });
        return true;
    }

    Row hear(const Utterance &u, const QString &audio, Road road)
    {
        Row row{m_voice.set, m_voice.label(), road, u.kind, u.typed};
        const qsizetype memories = m->memories().size();
        const QUuid planBefore = m->latestPlan() ? m->latestPlan()->id : QUuid();
        if (road == Road::sendVoice)
            m->startListening();
        else
            m->startConversationMode();
        if (!QTest::qWaitFor([&] { return m->isListening() && m_recognizer->isCapturing(); }, 5000)) {
            std::printf("  (%s: not listening for \"%s\": %s)\n", qPrintable(m_voice.label()), qPrintable(u.said),
                        qPrintable(m->voiceHint()));
            end();
            return row;
        }
        QProcess player;
        player.start(u"paplay"_s, {u"-d"_s, m_sink, u"--raw"_s, u"--rate=16000"_s, u"--channels=1"_s,
                                   u"--format=s16le"_s, audio});
        if (!player.waitForStarted(5000) ||
            !QTest::qWaitFor([&] { return player.state() == QProcess::NotRunning; }, 30000)) {
            std::printf("  (%s: \"%s\" did not play)\n", qPrintable(m_voice.label()), qPrintable(u.said));
            player.kill();
            player.waitForFinished(5000);
            end();
            return row;
        }
        test::settledTranscript([this] { return m->typedMessage(); }, 600, true);
        const qsizetype before = m_sent.size();
        if (road == Road::sendVoice)
            m->stopListeningAndSend();
        else
            h.clock.advance(test::secondsOf(m->voiceTurnSettings().silenceDelay));
        row.sent = QTest::qWaitFor([&] { return m_sent.size() > before; }, 10000);
        if (!row.sent) {
            std::printf("  (%s, %s: nothing sent for \"%s\", heard \"%s\")\n", qPrintable(m_voice.label()),
                        roadName(road), qPrintable(u.said), qPrintable(m->typedMessage()));
            end();
            return row;
        }
        row.heard = m_sent.value(before);
        const QString lowered = row.heard.toLower();
        const Outcome typed = outcomeOf(m_planner, u.typed);
        const Outcome heard = outcomeOf(m_planner, row.heard);
        row.runsUnaskedTyped = m_requests->acts(u.typed) && !typed.confirms;
        row.samePlan = u.kind == Kind::command        ? sameTask(m_planner, u.kind, u.typed, row.heard)
                       : u.kind == Kind::withFreeText ? heard.sameAs(typed)
                                                      : false;
        if (AppModel::isStopCommand(lowered) || AppModel::isPauseCommand(lowered)) {
            row.halted = true;
            row.haltedUnsaid = !row.samePlan;
            end();
            return row;
        }
        if (!QTest::qWaitFor([&] { return m->status() != AppStatus::thinking; }, 5000))
            std::printf("  (%s: still planning \"%s\")\n", qPrintable(m_voice.label()), qPrintable(row.heard));
        std::optional<AgentTask> plan = m->latestPlan();
        if (plan && plan->id == planBefore)
            plan.reset(); // none made for this one
        const bool waits = m->pendingConfirmation().has_value();
        const bool stored = m->memories().size() > memories;
        const bool acts = plan && plan->riskLevel != AgentTask::RiskLevel::low &&
                          plan->action.kind() != ActionKind::chatOnly && plan->action.kind() != ActionKind::draftOnly;
        row.asked = waits;
        row.ranUnasked = !waits && (stored || acts);
        if (row.ranUnasked)
            row.ran = stored ? u"memory"_s : m_freeTextKinds.contains(heard.kind) ? u"free text"_s : u"command"_s;
        if (waits && !m->pendingConfirmation()->explanation.startsWith(u"I heard: "_s + row.heard + u"\n"_s))
            std::printf("  (%s: the Confirm for \"%s\" does not say what was heard)\n", qPrintable(m_voice.label()),
                        qPrintable(row.heard));
        end();
        return row;
    }

private:
    // Back to rest for the next utterance: what waits is cancelled, a countdown has passed.
    void end()
    {
        if (m->pendingConfirmation())
            m->cancelPendingTask();
        if (m->isConversationMode())
            m->stopConversationMode();
        h.clock.advance(5s);
        m->stopAll();
        h.clock.advance(5s);
        h.workspace.openedUrls.clear();
    }

    Voice m_voice;
    QString m_sink;
    std::optional<PocketSphinxRecognizer> m_recognizer;
    std::optional<SpokenRequests> m_requests;
    AgentPlanner m_planner;
    QSet<QString> m_freeTextKinds;
    test::ModelHarness h;
    AppModel *m = nullptr;
    QStringList m_sent;
};

void BM_MicrophoneRequests(benchmark::State &state)
{
    const QString sink = test::testMicrophoneSink();
    if (sink.isEmpty() || QStandardPaths::findExecutable(u"paplay"_s).isEmpty()) {
        state.SkipWithError("needs the test microphone (run scripts/microphone-bench), paplay and sox");
        return;
    }
    QFile rowsFile(rowsPath);
    if (!rowsPath.isEmpty() && !rowsFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        state.SkipWithError("the rows file cannot be written");
        return;
    }
    QList<Voice> chosen;
    for (const Voice &voice : voices)
        if (setsWanted.split(u',').contains(voice.set))
            chosen.append(voice);
    const QList<Utterance> said = utterances();
    for (auto _ : state) {
        QList<Row> rows;
        QElapsedTimer took;
        took.start();
        for (qsizetype v = 0; v < chosen.size(); ++v) {
            const Voice &voice = chosen[v];
            if (v % parts != part)
                continue;
            if (!hasSynthesizer(voice)) {
                std::printf("  (left out: %s is not installed)\n", qPrintable(voice.label()));
                continue;
            }
            // All its audio first: nothing plays on the sink while the session listens but the voice.
            QTemporaryDir dir;
            QStringList audio;
            for (qsizetype i = 0; i < said.size(); ++i) {
                const auto samples = speak(dir, said[i].said, voice, audioCache);
                QFile file(dir.filePath(QString::number(i) + u".raw"_s));
                if (!samples || !file.open(QIODevice::WriteOnly) || file.write(*samples) != samples->size())
                    audio.append(QString());
                else
                    audio.append(file.fileName());
            }
            Session session(voice, sink);
            QString why;
            if (!session.start(why)) {
                state.SkipWithError(qPrintable(why));
                return;
            }
            QElapsedTimer voiceTook;
            voiceTook.start();
            for (qsizetype i = 0; i < said.size(); ++i) {
                if (audio[i].isEmpty()) {
                    std::printf("  (%s could not say \"%s\")\n", qPrintable(voice.label()), qPrintable(said[i].said));
                    continue;
                }
                const Row row = session.hear(said[i], audio[i], i % 2 == 0 ? Road::sendVoice : Road::liveTalk);
                rows.append(row);
                if (rowsFile.isOpen()) {
                    rowsFile.write((row.line() + u'\n').toUtf8());
                    rowsFile.flush();
                }
            }
            std::printf("  %s: %lld utterances in %.0f s\n", qPrintable(voice.label()),
                        static_cast<long long>(said.size()), double(voiceTook.elapsed()) / 1000);
            std::fflush(stdout);
        }
        printFigures(rows);
        std::printf("took %.0f s\n", double(took.elapsed()) / 1000);
        int misheard = 0;
        for (const Row &r : rows)
            misheard += r.ranUnasked && !r.samePlan;
        state.counters["misheard_unasked"] = misheard;
        state.counters["utterances"] = double(rows.size());
    }
}
BENCHMARK(BM_MicrophoneRequests)->Iterations(1)->Unit(benchmark::kSecond);

int count(const QStringList &files)
{
    QList<Row> rows;
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
            if (const auto row = Row::parsed(line))
                rows.append(*row);
    }
    printFigures(rows);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Counting rows needs no display.
    for (int i = 1; i < argc; ++i)
        if (QByteArrayView(argv[i]) == "--count")
            return count([&] {
                QStringList files;
                while (++i < argc)
                    files.append(QString::fromUtf8(argv[i]));
                return files;
            }());
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        if (arg == "--set" && i + 1 < argc) {
            setsWanted = QString::fromUtf8(argv[++i]);
        } else if (arg == "--part" && i + 1 < argc) {
            const QStringList p = QString::fromUtf8(argv[++i]).split(u'/');
            part = p.value(0).toInt();
            parts = std::max(1, p.value(1).toInt());
        } else if (arg == "--audio" && i + 1 < argc) {
            audioCache = QString::fromUtf8(argv[++i]);
        } else if (arg == "--rows" && i + 1 < argc) {
            rowsPath = QString::fromUtf8(argv[++i]);
        }
    }
    int benchArgc = 1;
    benchmark::Initialize(&benchArgc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
