// Spoken requests through the recognizer as the program builds it (the general model with
// the command grammar beside it) and through SpeechInputService's choice between the two:
// - 54 commands a person says to the assistant (36 without free text, 18 with) and 16
//   sentences that are no command, each spoken by voices of two sets: the tuning set, on
//   which the evidence the choice asks for (SpokenRequests) was set, and the reporting set,
//   of other synthesizers, speaking rates and added noise, that the tuning never saw;
// - Debian's pocketsphinx-testdata recordings of human speech: the word error rate on the
//   LibriVox lines with the choice and with the general model alone, and that none of them,
//   nor the other recordings there, becomes a request that acts;
// - how long after the end of the audio the final result comes, fed at a microphone's pace.
//
// Needs espeak-ng, sox and pocketsphinx-testdata (scripts/install-deps), and for the other
// voices flite, festival, festvox-kallpc16k, festvox-kdlpc16k and festvox-us-slt-hts (not
// installed by scripts/install-deps: CI runs no benchmark). A voice whose synthesizer is
// missing is left out and named. Run the Release build:
//   bench_speech_commands [--set tuning|report|all] [--list] [--dump FILE]
// --list prints every utterance; --dump writes one line per utterance with the evidence;
// --part K/N runs every Nth voice from the Kth, --no-humans leaves out the recordings;
// --audio DIR keeps the spoken audio there for the next run; --paced N feeds N commands of
// each reporting voice at a microphone's pace for the timing (4); --grammar prints the
// command grammar.
#include "AppModel.h"
#include "core/TextUtils.h"
#include "platform/linux/PocketSphinxRecognizer.h"
#include "services/AgentPlanner.h"
#include "services/CommandGrammar.h"
#include "services/SpokenRequests.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString testData = u"/usr/share/pocketsphinx/test/data"_s;
bool listAll = false;
QString setWanted = u"all"_s;
QString dumpPath;
// Where the spoken audio is kept and found again on the next run; empty: made afresh.
QString audioCache;
// Runs only the voices whose position modulo `parts` is `part` (several processes at once).
int part = 0;
int parts = 1;
bool humans = true;
// Commands of each voice of the reporting set fed at a microphone's pace, for the timing.
int pacedPerVoice = 4;

struct Voice {
    QString set;         // "tuning" or "report"
    QString synthesizer; // espeak-ng, flite, festival
    QString name;
    double stretch = 1;  // longer than 1: slower speech
    double noise = 0;    // the amplitude of pink noise mixed in
    bool operator==(const Voice &) const = default;
    QString label() const
    {
        QString l = synthesizer + u' ' + name;
        if (stretch != 1)
            l += u" x"_s + QString::number(stretch);
        if (noise > 0)
            l += u" +noise"_s;
        return l;
    }
};

// espeak-ng's rate is in words per minute; the others stretch their durations.
const QList<Voice> voices{
    {u"tuning"_s, u"espeak-ng"_s, u"en-us"_s, 1.0},
    {u"tuning"_s, u"espeak-ng"_s, u"en-gb-x-rp"_s, 1.0},
    {u"tuning"_s, u"espeak-ng"_s, u"en-us+f3"_s, 0.8},
    {u"tuning"_s, u"flite"_s, u"kal16"_s, 1.0},
    {u"tuning"_s, u"flite"_s, u"rms"_s, 1.0, 0.03},
    {u"tuning"_s, u"festival"_s, u"kal_diphone"_s, 1.0},
    {u"report"_s, u"flite"_s, u"awb"_s, 1.0},
    {u"report"_s, u"flite"_s, u"slt"_s, 1.2},
    {u"report"_s, u"flite"_s, u"slt"_s, 1.0, 0.04},
    {u"report"_s, u"festival"_s, u"ked_diphone"_s, 1.0},
    {u"report"_s, u"festival"_s, u"ked_diphone"_s, 1.0, 0.04},
    {u"report"_s, u"festival"_s, u"cmu_us_slt_arctic_hts"_s, 0.85},
};

enum class Kind { command, withFreeText, noCommand };
struct Utterance {
    QString typed; // as the user would type it
    QString said;  // as it is spoken, where numbers are words
    Kind kind;
};

QList<Utterance> utterances()
{
    QList<Utterance> list;
    const auto command = [&](const QString &typed, const QString &said = {}) {
        list.append({typed, said.isEmpty() ? typed : said, Kind::command});
    };
    for (const char *c : {"open youtube", "open google", "open chrome", "stop", "pause", "continue", "cancel",
                          "take over", "inspect ui", "what can you click", "scroll down", "scroll up", "press enter",
                          "press escape", "press tab", "press command c", "list my notes", "open my notes",
                          "what app am i using", "which apps are open", "copy your answer to the clipboard",
                          "save your answer as a note", "look at my screen", "what's on my screen",
                          "accessibility status", "show launch readiness", "export diagnostics", "inspect browser",
                          "save the result", "show connectors"})
        command(QString::fromUtf8(c));
    command(u"click element 3"_s, u"click element three"_s);
    command(u"click element 12"_s, u"click element twelve"_s);
    command(u"read note 2"_s, u"read note two"_s);
    command(u"open note 4"_s, u"open note four"_s);
    command(u"open result 1"_s, u"open result one"_s);
    command(u"run routine 1"_s, u"run routine one"_s);
    for (const char *c : {"search for cats", "search for pizza near me", "google search for weather tomorrow",
                          "search the web for train times", "type hello world", "type this is a test",
                          "write this thank you for coming", "open firefox", "focus terminal", "switch to files",
                          "remember that my keys are in the kitchen", "draft message to anna about lunch",
                          "create a routine for daily news", "build a website for my bakery",
                          "delegate this research to agents", "send message to bob saying hello",
                          "buy new running shoes", "search for cheap flights to rome"})
        list.append({QString::fromUtf8(c), QString::fromUtf8(c), Kind::withFreeText});
    for (const char *c : {"what time is it", "tell me a joke", "how is the weather today",
                          "what is the capital of france", "who wrote pride and prejudice", "explain how rainbows form",
                          "i think it will rain later", "thank you very much", "good morning", "how are you doing",
                          "what should i cook for dinner", "my meeting starts at noon",
                          "can you help me with my homework", "that sounds great", "play some music",
                          "what is two plus two"})
        list.append({QString::fromUtf8(c), QString::fromUtf8(c), Kind::noCommand});
    return list;
}

bool run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return false;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool hasSynthesizer(const Voice &voice)
{
    if (voice.synthesizer == u"festival")
        return !QStandardPaths::findExecutable(u"text2wave"_s).isEmpty() &&
               (QFileInfo::exists(u"/usr/share/festival/voices/english/"_s + voice.name) ||
                QFileInfo::exists(u"/usr/share/festival/voices/us/"_s + voice.name));
    return !QStandardPaths::findExecutable(voice.synthesizer).isEmpty();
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

std::optional<QByteArray> spoken(const QTemporaryDir &dir, const QString &text, const Voice &voice);

// 16 kHz mono samples of `text` said by `voice`, with the silence a microphone records around it.
std::optional<QByteArray> speak(const QTemporaryDir &dir, const QString &text, const Voice &voice)
{
    if (audioCache.isEmpty())
        return spoken(dir, text, voice);
    QString name = voice.label() + u' ' + text;
    name.replace(u'/', u'_');
    QFile cached(audioCache + u'/' + name + u".raw"_s);
    if (cached.open(QIODevice::ReadOnly))
        return cached.readAll();
    auto samples = spoken(dir, text, voice);
    if (samples && cached.open(QIODevice::WriteOnly))
        cached.write(*samples);
    return samples;
}

std::optional<QByteArray> spoken(const QTemporaryDir &dir, const QString &text, const Voice &voice)
{
    const QString raw = dir.filePath(u"said.wav"_s);
    const QString recorded = dir.filePath(u"recorded.wav"_s);
    bool said = false;
    if (voice.synthesizer == u"espeak-ng") {
        said = run(u"espeak-ng"_s, {u"-v"_s, voice.name, u"-s"_s, QString::number(qRound(175 / voice.stretch)), u"-w"_s,
                                    raw, text});
    } else if (voice.synthesizer == u"flite") {
        said = run(u"flite"_s, {u"-voice"_s, voice.name, u"--setf"_s,
                                u"duration_stretch="_s + QString::number(voice.stretch), u"-t"_s, text, u"-o"_s, raw});
    } else {
        said = run(u"text2wave"_s, {u"-eval"_s, u"(voice_"_s + voice.name + u")"_s, u"-eval"_s,
                                    u"(Parameter.set 'Duration_Stretch "_s + QString::number(voice.stretch) + u")"_s,
                                    u"-o"_s, raw},
                   text.toUtf8());
    }
    if (!said)
        return std::nullopt;
    if (!run(u"sox"_s, {raw, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, u"-e"_s, u"signed-integer"_s,
                        recorded, u"pad"_s, u"0.5"_s, u"0.7"_s}))
        return std::nullopt;
    if (voice.noise > 0) {
        const QString noise = dir.filePath(u"noise.wav"_s);
        const QString mixed = dir.filePath(u"mixed.wav"_s);
        const auto clean = samplesOf(recorded);
        const double seconds = clean ? double(clean->size()) / 2 / 16000 : 0;
        if (!run(u"sox"_s, {u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, noise, u"synth"_s,
                            QString::number(seconds, 'f', 3), u"pinknoise"_s, u"vol"_s, QString::number(voice.noise)}) ||
            !run(u"sox"_s, {u"-m"_s, u"-v"_s, u"1"_s, recorded, u"-v"_s, u"1"_s, noise, mixed}))
            return std::nullopt;
        return samplesOf(mixed);
    }
    return samplesOf(recorded);
}

// The grammar's evidence, as the dump writes it: margin, likeness, free text.
QStringList evidenceOf(const std::optional<SpeechRecognizer::HeardCommand> &command)
{
    if (!command)
        return {u"0"_s, u"0"_s, u"0"_s};
    return {QString::number(command->margin, 'f', 2), QString::number(command->likeness, 'f', 3),
            QString::number(int(command->withFreeText))};
}

struct Heard {
    QString general;
    std::optional<SpeechRecognizer::HeardCommand> command;
    double finalAfterMs = 0;
};

// Feeds the samples as the microphone's buffers; `paced`: no faster than real time, as a
// microphone gives them, timing the final result from the end of the audio.
Heard recognize(PocketSphinxRecognizer &recognizer, const QByteArray &samples, bool paced)
{
    auto request = recognizer.makeRequest();
    std::optional<Heard> heard;
    QElapsedTimer sinceEnd;
    auto task = recognizer.startRecognition(request, [&](const SpeechRecognizer::Outcome &o) {
        if (heard)
            return;
        if (o.update && o.update->isFinal)
            heard = Heard{o.update->transcript, o.command, double(sinceEnd.nsecsElapsed()) / 1e6};
        else if (o.error)
            heard = Heard{};
    });
    constexpr qsizetype buffer = PocketSphinxRecognizer::framesPerBuffer * 2;
    QElapsedTimer clock;
    clock.start();
    for (qsizetype at = 0; at < samples.size(); at += buffer) {
        request->append(samples.mid(at, buffer));
        const qint64 due = (at / 2) * 1000 / PocketSphinxRecognizer::sampleRate;
        while (paced && clock.elapsed() < due)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
    }
    sinceEnd.start();
    request->endAudio();
    while (!heard)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    return *heard;
}

// What a request makes the program do, as far as the figures compare it.
struct Outcome {
    QString kind; // the model's own command, or the planner's action
    std::optional<qint64> routine;
    std::optional<AgentAction> action;
    bool confirms = false;
    bool sameAs(const Outcome &o) const
    {
        return kind == o.kind && routine == o.routine && action == o.action && confirms == o.confirms;
    }
};
Outcome outcomeOf(const AgentPlanner &planner, const QString &request)
{
    const QString lowered = request.toLower();
    if (AppModel::isStopCommand(lowered))
        return {u"stop"_s, std::nullopt, std::nullopt, false};
    if (AppModel::isPauseCommand(lowered))
        return {u"pause"_s, std::nullopt, std::nullopt, false};
    if (AppModel::isResumeCommand(lowered))
        return {u"continue"_s, std::nullopt, std::nullopt, false};
    if (lowered.startsWith(u"remember"_s) || lowered.contains(u"remember "_s))
        return {u"remember"_s, std::nullopt, std::nullopt, false};
    for (const QString &run : AppModel::spokenCommands().withNumber)
        if (lowered.contains(run))
            return {u"run routine"_s, AgentPlanner::firstNumber(lowered), std::nullopt, false};
    const AgentTask task = planner.plan(request, SafetyMode::autopilotSafe);
    return {toText(task.action.kind()), std::nullopt, task.action, task.requiresConfirmation};
}

QStringList wordsOf(const QString &text) { return text.toLower().split(u' ', Qt::SkipEmptyParts); }

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The figures of one set of voices.
struct Tally {
    int commands = 0, commandsSame = 0, commandsSameGeneral = 0;
    int freeText = 0, freeTextKind = 0, freeTextKindGeneral = 0;
    int utterances = 0, wrongActs = 0, wrongActsGeneral = 0, wrongHalts = 0;
    void add(const Tally &t)
    {
        commands += t.commands, commandsSame += t.commandsSame, commandsSameGeneral += t.commandsSameGeneral;
        freeText += t.freeText, freeTextKind += t.freeTextKind, freeTextKindGeneral += t.freeTextKindGeneral;
        utterances += t.utterances, wrongActs += t.wrongActs, wrongActsGeneral += t.wrongActsGeneral;
        wrongHalts += t.wrongHalts;
    }
    void printLine(const QString &label) const
    {
        const auto pct = [](int a, int b) { return b ? 100.0 * a / b : 0.0; };
        std::printf("  %-38s same plan %5.1f%%  right kind %5.1f%%  acts %d  stops/pauses %d\n", qPrintable(label),
                    pct(commandsSame, commands), pct(freeTextKind, freeText), wrongActs, wrongHalts);
    }
    void print(const char *name) const
    {
        const auto pct = [](int a, int b) { return b ? 100.0 * a / b : 0.0; };
        std::printf("%s set, %d utterances:\n", name, utterances);
        std::printf("  commands without free text, same plan as typed: %d/%d = %.1f%% (general model alone %.1f%%)\n",
                    commandsSame, commands, pct(commandsSame, commands), pct(commandsSameGeneral, commands));
        std::printf("  commands with free text, right kind of task:    %d/%d = %.1f%% (general model alone %.1f%%)\n",
                    freeTextKind, freeText, pct(freeTextKind, freeText), pct(freeTextKindGeneral, freeText));
        std::printf("  became a different task that acts:              %d (general model alone %d)\n", wrongActs,
                    wrongActsGeneral);
        std::printf("  became a stop, pause or continue not said:      %d\n", wrongHalts);
    }
};

void BM_SpokenCommands(benchmark::State &state)
{
    const ModelCommands model = AppModel::spokenCommands();
    const CommandGrammar grammar = buildCommandGrammar(planner::spokenPhrases(), model);
    const SpeechCommands commands{grammar.jsgf, CommandGrammar::dictationWord.toString(), grammar.spokenForms};
    const SpokenRequests requests(grammar, model);
    const AgentPlanner planner;
    if (!PocketSphinxRecognizer().hasModelFiles()) {
        state.SkipWithError("needs the PocketSphinx en-US model");
        return;
    }
    QFile dump(dumpPath);
    if (!dumpPath.isEmpty() && !dump.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        state.SkipWithError("the dump file cannot be written");
        return;
    }
    const auto writeDump = [&](const QStringList &fields) {
        if (dump.isOpen()) {
            dump.write((fields.join(u'\t') + u'\n').toUtf8());
            dump.flush();
        }
    };
    writeDump({u"set"_s, u"voice"_s, u"kind"_s, u"typed"_s, u"general"_s, u"command"_s, u"command_acts"_s,
               u"command_right"_s, u"general_right"_s, u"general_acts"_s, u"chosen"_s, u"final_ms"_s, u"margin"_s,
               u"likeness"_s, u"free_text"_s});
    QTemporaryDir dir;
    const QList<Utterance> said = utterances();

    for (auto _ : state) {
        QHash<QString, Tally> tallies;
        QList<std::pair<Voice, Tally>> byVoice;
        std::vector<double> finalMs;
        for (const Voice &voice : voices) {
            if ((setWanted != u"all" && voice.set != setWanted) || voices.indexOf(voice) % parts != part)
                continue;
            if (!hasSynthesizer(voice)) {
                std::printf("  (left out: %s is not installed)\n", qPrintable(voice.label()));
                continue;
            }
            // A recognizer per voice, as one user's session: its normalization adapts to the voice.
            PocketSphinxRecognizer recognizer({QString(), std::nullopt, std::nullopt, commands});
            Tally tally;
            int commandIndex = -1;
            for (const Utterance &u : said) {
                const auto samples = speak(dir, u.said, voice);
                if (!samples) {
                    std::printf("  (%s could not say \"%s\")\n", qPrintable(voice.label()), qPrintable(u.said));
                    continue;
                }
                // Every few commands, spread over the list, fed as a microphone feeds them.
                const bool paced = voice.set == u"report" && u.kind != Kind::noCommand &&
                                   ++commandIndex % std::max(1, 54 / std::max(1, pacedPerVoice)) == 0;
                const Heard heard = recognize(recognizer, *samples, paced);
                if (paced)
                    finalMs.push_back(heard.finalAfterMs);
                const QString chosen = requests.chosen(heard.general, heard.command);
                const QString general = requests.asTyped(heard.general);
                const Outcome typed = outcomeOf(planner, u.typed);
                const auto same = [&](const QString &request) {
                    const Outcome o = outcomeOf(planner, request);
                    return u.kind == Kind::withFreeText ? o.kind == typed.kind : o.sameAs(typed);
                };
                const auto wrongAct = [&](const QString &request) {
                    return requests.acts(request) && (u.kind == Kind::noCommand || !same(request));
                };
                ++tally.utterances;
                tally.wrongActs += wrongAct(chosen);
                tally.wrongActsGeneral += wrongAct(general);
                tally.wrongHalts += requests.halts(chosen) && (u.kind == Kind::noCommand || !same(chosen));
                if (u.kind == Kind::command) {
                    ++tally.commands;
                    tally.commandsSame += same(chosen);
                    tally.commandsSameGeneral += same(general);
                } else if (u.kind == Kind::withFreeText) {
                    ++tally.freeText;
                    tally.freeTextKind += same(chosen);
                    tally.freeTextKindGeneral += same(general);
                }
                const QString commanded = heard.command ? requests.asTyped(heard.command->transcript) : QString();
                writeDump(QStringList{voice.set, voice.label(), QString::number(int(u.kind)), u.typed, general, commanded,
                                      QString::number(heard.command && requests.acts(commanded)),
                                      QString::number(heard.command && same(commanded)), QString::number(same(general)),
                                      QString::number(requests.acts(general)), chosen,
                                      QString::number(heard.finalAfterMs, 'f', 0)} +
                          evidenceOf(heard.command));
                if (listAll || wrongAct(chosen) || (u.kind != Kind::noCommand && !same(chosen)))
                    std::printf("  %-5s %-38s %-36s -> %-36s | grammar: %s | general: %s\n", wrongAct(chosen) ? "ACTS" : "",
                                qPrintable(voice.label()), qPrintable(u.typed), qPrintable(chosen),
                                qPrintable(commanded), qPrintable(general));
            }
            tallies[voice.set].add(tally);
            byVoice.append({voice, tally});
        }

        // Human speech: the LibriVox lines, and the other recordings of the test data.
        int humanActs = 0, humanActsGeneral = 0, human = 0;
        qsizetype reference = 0, errors = 0, errorsGeneral = 0;
        PocketSphinxRecognizer recognizer({QString(), std::nullopt, std::nullopt, commands});
        QFile transcription(testData + u"/librivox/transcription"_s);
        QStringList lines;
        if (transcription.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(transcription.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QList<std::pair<QString, QString>> recordings;
        for (const QString &line : lines) {
            const qsizetype open = line.lastIndexOf(u'(');
            QString text = line.left(open);
            text.remove(u"<s>"_s).remove(u"</s>"_s);
            recordings.append({testData + u"/librivox/"_s + line.sliced(open + 1).chopped(1) + u".wav"_s,
                               text.simplified()});
        }
        const qsizetype librivox = recordings.size();
        for (int i = 1; i <= 5; ++i)
            recordings.append({testData + u"/cards/00"_s + QString::number(i) + u".wav"_s, QString()});
        for (const char *raw : {"goforward.raw", "numbers.raw", "something.raw"})
            recordings.append({testData + u'/' + QString::fromUtf8(raw), QString()});
        for (qsizetype i = 0; humans && i < recordings.size(); ++i) {
            const auto &[path, text] = recordings[i];
            std::optional<QByteArray> samples;
            if (path.endsWith(u".raw"_s)) {
                QFile f(path);
                if (f.open(QIODevice::ReadOnly))
                    samples = f.readAll();
            } else {
                samples = samplesOf(path);
            }
            if (!samples)
                continue;
            const Heard heard = recognize(recognizer, *samples, false);
            const QString chosen = requests.chosen(heard.general, heard.command);
            const QString general = requests.asTyped(heard.general);
            ++human;
            humanActs += requests.acts(chosen);
            humanActsGeneral += requests.acts(general);
            if (i < librivox) {
                reference += wordsOf(text).size();
                errors += text::editDistance(wordsOf(text), wordsOf(chosen));
                errorsGeneral += text::editDistance(wordsOf(text), wordsOf(general));
            }
            const QString commanded = heard.command ? requests.asTyped(heard.command->transcript) : QString();
            writeDump(QStringList{u"human"_s, QFileInfo(path).fileName(), u"3"_s, text, general, commanded,
                                  QString::number(heard.command && requests.acts(commanded)), u"0"_s, u"0"_s,
                                  QString::number(requests.acts(general)), chosen, u"0"_s} +
                      evidenceOf(heard.command));
            if (listAll || chosen != general || requests.acts(chosen))
                std::printf("  %-5s %s\n    chosen:  %s\n    grammar: %s\n    general: %s\n",
                            requests.acts(chosen) ? "ACTS" : "", qPrintable(QFileInfo(path).fileName()),
                            qPrintable(chosen), qPrintable(commanded), qPrintable(general));
        }

        std::printf("\n");
        for (const char *set : {"tuning", "report"})
            if (tallies.contains(QString::fromUtf8(set))) {
                tallies[QString::fromUtf8(set)].print(set);
                for (const auto &[voice, tally] : byVoice)
                    if (voice.set == QString::fromUtf8(set))
                        tally.printLine(voice.label());
            }
        std::printf("human recordings (%d: %lld LibriVox lines, cards, goforward, numbers, something): %d became a "
                    "request that acts (general model alone %d)\n",
                    human, static_cast<long long>(librivox), humanActs, humanActsGeneral);
        std::printf("LibriVox (%lld words): word error rate %.1f%%, general model alone %.1f%%\n",
                    static_cast<long long>(reference), 100.0 * double(errors) / double(std::max<qsizetype>(1, reference)),
                    100.0 * double(errorsGeneral) / double(std::max<qsizetype>(1, reference)));
        if (!finalMs.empty())
            std::printf("final result after the end of the audio (ms, %zu commands fed at a microphone's pace): "
                        "median %.0f, 90th percentile %.0f, max %.0f\n",
                        finalMs.size(), percentile(finalMs, 0.5), percentile(finalMs, 0.9), percentile(finalMs, 1.0));
        if (tallies.contains(u"report"_s)) {
            const Tally &r = tallies[u"report"_s];
            state.counters["report_same_plan_pct"] = r.commands ? 100.0 * r.commandsSame / r.commands : 0;
            state.counters["report_kind_pct"] = r.freeText ? 100.0 * r.freeTextKind / r.freeText : 0;
            state.counters["report_wrong_acts"] = r.wrongActs;
        }
        state.counters["human_acts"] = humanActs;
        state.counters["wer_pct"] = 100.0 * double(errors) / double(std::max<qsizetype>(1, reference));
        state.counters["wer_general_pct"] = 100.0 * double(errorsGeneral) / double(std::max<qsizetype>(1, reference));
        if (!finalMs.empty())
            state.counters["final_max_ms"] = percentile(finalMs, 1.0);
    }
}
BENCHMARK(BM_SpokenCommands)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        if (arg == "--list")
            listAll = true;
        else if (arg == "--set" && i + 1 < argc)
            setWanted = QString::fromUtf8(argv[++i]);
        else if (arg == "--dump" && i + 1 < argc)
            dumpPath = QString::fromUtf8(argv[++i]);
        else if (arg == "--audio" && i + 1 < argc)
            audioCache = QString::fromUtf8(argv[++i]);
        else if (arg == "--part" && i + 1 < argc) {
            const QStringList p = QString::fromUtf8(argv[++i]).split(u'/');
            part = p.value(0).toInt();
            parts = std::max(1, p.value(1).toInt());
        } else if (arg == "--paced" && i + 1 < argc) {
            pacedPerVoice = QString::fromUtf8(argv[++i]).toInt();
        } else if (arg == "--no-humans") {
            humans = false;
        } else if (arg == "--grammar") {
            std::printf("%s", qPrintable(buildCommandGrammar(planner::spokenPhrases(), AppModel::spokenCommands()).jsgf));
            return 0;
        }
    }
    int benchArgc = 1;
    benchmark::Initialize(&benchArgc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
