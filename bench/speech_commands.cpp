// Spoken commands through the recognizer, with the command grammar the program builds at
// start and with the general language model alone, in the same run:
// - commands taken from the planner's phrase tables and the model's own command words,
//   each spoken by three espeak-ng voices at two rates: the share whose plan (the planner's
//   task for the final transcript) is the typed command's;
// - Debian's pocketsphinx-testdata recordings as real human speech: the word error rate on
//   the LibriVox lines, and what "go forward ten meters" is heard as;
// - how long after the end of speech the final result comes, with the audio fed at the pace
//   a microphone gives it.
// Needs espeak-ng, sox and pocketsphinx-testdata (scripts/install-deps). Run the Release
// build: bench_speech_commands [--list] (--list prints every heard command).
#include "AppModel.h"
#include "platform/linux/PocketSphinxRecognizer.h"
#include "services/AgentPlanner.h"
#include "services/CommandGrammar.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString testData = u"/usr/share/pocketsphinx/test/data"_s;
bool listAll = false;

// The recognizer's debug line for its last utterance heard as a command: how much better
// per frame than the general model the command's words sounded (the margin it accepts).
std::mutex scoreMutex;
std::optional<double> lastScore;
QtMessageHandler previousHandler = nullptr;
void noteScore(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArrayView(context.category) == "tavro.speech.recognizer") {
        const qsizetype at = message.indexOf(u"score per frame "_s);
        if (at >= 0) {
            std::lock_guard lock(scoreMutex);
            lastScore = message.sliced(at + 16).toDouble();
        }
        return;
    }
    previousHandler(type, context, message);
}
std::optional<double> takeScore()
{
    std::lock_guard lock(scoreMutex);
    return std::exchange(lastScore, std::nullopt);
}

struct Voice {
    QString name;
    int rate;
};
const QList<Voice> voices{{u"en-us"_s, 150},      {u"en-us"_s, 190},      {u"en-gb-x-rp"_s, 150},
                          {u"en-gb-x-rp"_s, 190}, {u"en-us+f3"_s, 150}, {u"en-us+f3"_s, 190}};

// What follows a phrase that takes more: a number, a name, the user's words.
QString completed(const planner::SpokenPhrase &p)
{
    using Then = planner::SpokenPhrase::Then;
    const QString phrase = p.phrase.toString();
    switch (p.then) {
    case Then::nothing:
        return phrase;
    case Then::number:
        return phrase + u" 3"_s;
    case Then::name:
        return phrase + u" firefox"_s;
    case Then::freeText:
        return phrase + u" cats"_s;
    }
    return phrase;
}

// Forty phrases spread over the planner's tables, completed, and the model's own words; the
// requests the issue names are always among them.
QStringList commandsToSpeak()
{
    QStringList commands{u"open youtube"_s, u"stop"_s, u"click element 3"_s, u"search for cats"_s};
    const QList<planner::SpokenPhrase> &phrases = planner::spokenPhrases();
    const qsizetype step = std::max<qsizetype>(1, phrases.size() / 40);
    for (qsizetype i = 0; i < phrases.size(); i += step)
        if (const QString c = completed(phrases[i]); !commands.contains(c))
            commands.append(c);
    const ModelCommands model = AppModel::spokenCommands();
    for (const QString &w : model.whole.mid(0, 8))
        if (!commands.contains(w))
            commands.append(w);
    commands.append(model.withText.first() + u" i like green tea"_s);
    commands.append(model.withNumber.first() + u" 2"_s);
    return commands;
}

std::optional<QByteArray> samplesOf(const QString &wav)
{
    QFile file(wav);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    const qsizetype at = data.indexOf("data");
    if (at < 0)
        return std::nullopt;
    return data.mid(at + 8);
}

// 16 kHz mono samples of `text` said by `voice`, with the silence a microphone records around it.
std::optional<QByteArray> speak(const QTemporaryDir &dir, const QString &text, const Voice &voice)
{
    const QString raw = dir.filePath(u"said.wav"_s);
    const QString recorded = dir.filePath(u"recorded.wav"_s);
    QProcess espeak;
    espeak.start(u"espeak-ng"_s, {u"-v"_s, voice.name, u"-s"_s, QString::number(voice.rate), u"-w"_s, raw, text});
    if (!espeak.waitForFinished(20000) || espeak.exitCode() != 0)
        return std::nullopt;
    QProcess sox;
    sox.start(u"sox"_s, {raw, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, u"-e"_s, u"signed-integer"_s,
                         recorded, u"pad"_s, u"0.5"_s, u"0.7"_s});
    if (!sox.waitForFinished(20000) || sox.exitCode() != 0)
        return std::nullopt;
    return samplesOf(recorded);
}

struct Heard {
    QString transcript;
    double finalAfterMs = 0;
};

// Feeds the samples as the microphone's buffers, no faster than real time, and then waits a
// little so the decoder has caught up, as it has with a live microphone. The time runs from
// the end of the audio to the final result.
Heard recognize(PocketSphinxRecognizer &recognizer, const QByteArray &samples)
{
    auto request = recognizer.makeRequest();
    std::optional<QString> final;
    QElapsedTimer sinceEnd;
    double finalAfterMs = 0;
    auto task = recognizer.startRecognition(request, [&](const SpeechRecognizer::Outcome &o) {
        if (o.update && o.update->isFinal && !final) {
            final = o.update->transcript;
            finalAfterMs = double(sinceEnd.nsecsElapsed()) / 1e6;
        } else if (o.error && !final) {
            final = QString();
        }
    });
    constexpr qsizetype buffer = PocketSphinxRecognizer::framesPerBuffer * 2;
    QElapsedTimer clock;
    clock.start();
    for (qsizetype at = 0; at < samples.size(); at += buffer) {
        request->append(samples.mid(at, buffer));
        const qint64 due = (at / 2) * 1000 / PocketSphinxRecognizer::sampleRate;
        while (clock.elapsed() < due)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
    }
    const qint64 settle = clock.elapsed() + 600;
    while (clock.elapsed() < settle)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    sinceEnd.start();
    request->endAudio();
    while (!final)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    return {*final, finalAfterMs};
}

// Both recognizers hear the same audio at once, each on its own worker.
std::pair<QString, QString> recognizeBoth(PocketSphinxRecognizer &a, PocketSphinxRecognizer &b,
                                          const QByteArray &samples)
{
    std::optional<QString> finals[2];
    std::vector<std::unique_ptr<SpeechRecognizer::Task>> tasks;
    int i = 0;
    for (PocketSphinxRecognizer *r : {&a, &b}) {
        auto request = r->makeRequest();
        std::optional<QString> &final = finals[i++];
        tasks.push_back(r->startRecognition(request, [&final](const SpeechRecognizer::Outcome &o) {
            if (!final && ((o.update && o.update->isFinal) || o.error))
                final = o.update ? o.update->transcript : QString();
        }));
        constexpr qsizetype buffer = PocketSphinxRecognizer::framesPerBuffer * 2;
        for (qsizetype at = 0; at < samples.size(); at += buffer)
            request->append(samples.mid(at, buffer));
        request->endAudio();
    }
    while (!finals[0] || !finals[1])
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    return {*finals[0], *finals[1]};
}

// The task a request runs: what the planner makes of it, or for the words the model acts on
// itself, the words.
bool samePlan(const AgentPlanner &planner, const QString &typed, const QString &heard)
{
    if (typed == heard)
        return true;
    const ModelCommands model = AppModel::spokenCommands();
    if (model.whole.contains(typed) || typed.startsWith(model.withText.first()) ||
        typed.startsWith(model.withNumber.first()))
        return false;
    const AgentTask a = planner.plan(typed, SafetyMode::autopilotSafe);
    const AgentTask b = planner.plan(heard, SafetyMode::autopilotSafe);
    return a.action.kind() != ActionKind::chatOnly && a.action == b.action &&
           a.requiresConfirmation == b.requiresConfirmation && a.requiredTools == b.requiredTools;
}

QStringList words(const QString &text)
{
    return text.toLower().split(u' ', Qt::SkipEmptyParts);
}

qsizetype editDistance(const QStringList &a, const QStringList &b)
{
    std::vector<qsizetype> row(size_t(b.size() + 1));
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype up = row[size_t(j)];
            row[size_t(j)] = std::min({up + 1, row[size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[size_t(b.size())];
}

struct Stats {
    double min = 0, median = 0, max = 0;
};
Stats stats(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

void BM_SpokenCommands(benchmark::State &state)
{
    QTemporaryDir dir;
    const CommandGrammar grammar = buildCommandGrammar(planner::spokenPhrases(), AppModel::spokenCommands());
    const SpeechCommands commands{grammar.jsgf, CommandGrammar::dictationWord.toString(), grammar.spokenForms};
    PocketSphinxRecognizer withCommands({QString(), std::nullopt, std::nullopt, commands});
    PocketSphinxRecognizer general({QString(), std::nullopt, std::nullopt, std::nullopt});
    if (!withCommands.hasModelFiles()) {
        state.SkipWithError("needs the PocketSphinx en-US model");
        return;
    }
    if (!QFileInfo(testData + u"/librivox/transcription"_s).isFile()) {
        state.SkipWithError("needs pocketsphinx-testdata");
        return;
    }
    const AgentPlanner planner;
    const QStringList spoken = commandsToSpeak();

    for (auto _ : state) {
        // Commands.
        int total = 0, sameWithCommands = 0, sameGeneral = 0;
        std::vector<double> rightScores, wrongScores, humanScores;
        std::vector<QByteArray> firstVoice;
        for (const Voice &voice : voices) {
            for (const QString &typed : spoken) {
                const auto samples = speak(dir, typed, voice);
                if (!samples) {
                    state.SkipWithError("espeak-ng or sox failed");
                    return;
                }
                if (&voice == &voices.front())
                    firstVoice.push_back(*samples);
                takeScore();
                const auto [a, b] = recognizeBoth(withCommands, general, *samples);
                const std::optional<double> score = takeScore();
                ++total;
                const bool sameA = samePlan(planner, typed, a);
                if (score)
                    (sameA ? rightScores : wrongScores).push_back(*score);
                sameWithCommands += sameA;
                sameGeneral += samePlan(planner, typed, b);
                if (listAll || !sameA)
                    std::printf("  %-10s %3d  %-42s -> %-42s | general: %s\n", qPrintable(voice.name), voice.rate,
                                qPrintable(typed), qPrintable(a), qPrintable(b));
            }
        }
        // Human speech.
        QFile transcription(testData + u"/librivox/transcription"_s);
        if (!transcription.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the LibriVox transcription cannot be read");
            return;
        }
        qsizetype reference = 0, errorsWithCommands = 0, errorsGeneral = 0;
        for (const QByteArray &line : transcription.readAll().split('\n')) {
            const qsizetype open = line.lastIndexOf('(');
            if (open < 0)
                continue;
            QString text = QString::fromUtf8(line.left(open));
            text.remove(u"<s>"_s).remove(u"</s>"_s);
            const QString id = QString::fromUtf8(line.mid(open + 1, line.lastIndexOf(')') - open - 1));
            const auto samples = samplesOf(testData + u"/librivox/"_s + id + u".wav"_s);
            if (!samples)
                continue;
            takeScore();
            const auto [a, b] = recognizeBoth(withCommands, general, *samples);
            if (const auto score = takeScore())
                humanScores.push_back(*score);
            reference += words(text).size();
            errorsWithCommands += editDistance(words(text), words(a));
            errorsGeneral += editDistance(words(text), words(b));
            if (listAll || a != b)
                std::printf("  librivox %s\n    with commands: %s\n    general:       %s\n", qPrintable(id),
                            qPrintable(a), qPrintable(b));
        }
        QFile goForward(testData + u"/goforward.raw"_s);
        QString forwardA, forwardB;
        if (goForward.open(QIODevice::ReadOnly)) {
            const QByteArray samples = goForward.readAll();
            std::tie(forwardA, forwardB) = recognizeBoth(withCommands, general, samples);
        }
        // Latency after the end of speech, fed at a microphone's pace.
        std::vector<double> latencyCommands, latencyGeneral;
        for (size_t i = 0; i < firstVoice.size() && i < 16; ++i) {
            latencyCommands.push_back(recognize(withCommands, firstVoice[i]).finalAfterMs);
            latencyGeneral.push_back(recognize(general, firstVoice[i]).finalAfterMs);
        }
        const Stats lc = stats(latencyCommands), lg = stats(latencyGeneral);
        const Stats sr = stats(rightScores), sw = stats(wrongScores), sh = stats(humanScores);
        std::printf("\ncommand score per frame (min/median/max): right plan %.0f/%.0f/%.0f (%zu), wrong plan "
                    "%.0f/%.0f/%.0f (%zu), LibriVox lines taken as commands %.0f/%.0f/%.0f (%zu)\n",
                    sr.min, sr.median, sr.max, rightScores.size(), sw.min, sw.median, sw.max, wrongScores.size(),
                    sh.min, sh.median, sh.max, humanScores.size());
        std::printf("\nspoken commands: %zd different, %d utterances (3 voices x 2 rates)\n", size_t(spoken.size()), total);
        std::printf("  same plan as typed, with the command grammar: %d/%d = %.1f%%\n", sameWithCommands, total,
                    100.0 * sameWithCommands / total);
        std::printf("  same plan as typed, general model alone:      %d/%d = %.1f%%\n", sameGeneral, total,
                    100.0 * sameGeneral / total);
        std::printf("LibriVox (%lld words): WER with commands %.1f%%, general model alone %.1f%%\n",
                    static_cast<long long>(reference), 100.0 * double(errorsWithCommands) / double(reference),
                    100.0 * double(errorsGeneral) / double(reference));
        std::printf("\"go forward ten meters\": with commands \"%s\", general \"%s\"\n", qPrintable(forwardA),
                    qPrintable(forwardB));
        std::printf("final result after the end of speech (ms, %zu utterances): with commands min %.0f median %.0f "
                    "max %.0f; general min %.0f median %.0f max %.0f\n",
                    latencyCommands.size(), lc.min, lc.median, lc.max, lg.min, lg.median, lg.max);
        state.counters["same_plan_pct"] = 100.0 * sameWithCommands / total;
        state.counters["same_plan_general_pct"] = 100.0 * sameGeneral / total;
        state.counters["wer_pct"] = 100.0 * double(errorsWithCommands) / double(reference);
        state.counters["wer_general_pct"] = 100.0 * double(errorsGeneral) / double(reference);
        state.counters["final_median_ms"] = lc.median;
        state.counters["final_max_ms"] = lc.max;
    }
}
BENCHMARK(BM_SpokenCommands)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"tavro.speech.recognizer.debug=true"_s);
    previousHandler = qInstallMessageHandler(noteScore);
    for (int i = 1; i < argc; ++i)
        if (QByteArrayView(argv[i]) == "--list")
            listAll = true;
    int benchArgc = 1;
    benchmark::Initialize(&benchArgc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
