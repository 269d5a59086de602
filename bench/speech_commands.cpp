// Spoken requests through the recognizer as the program builds it (the general model with
// the command grammar beside it, and the search that weighs the grammar's readings) and
// through SpeechInputService's choice between the two:
// - 54 commands a person says to the assistant (36 without free text, 18 with) and 16
//   sentences that are no command, each spoken by voices of five sets: the tuning set, on
//   which the evidence the choice asks for and the rule for near certain (SpokenRequests)
//   were set; the rooms set, the tuning voices through rooms, lines and microphones, set on
//   with it; the report set, of other voices, speaking rates and added noise; the held-out
//   set, of voices none of those has (espeak-ng's Klatt synthesizer, flite's 8 kHz voice,
//   pitch-shifted voices of our own), each through a room, line or microphone none of those
//   has (reverb, telephone GSM, AMR, MP3, u-law, a laptop's band and noise, clipping, white
//   and brown noise, another voice talking); and the fresh set, a second held-out one, of
//   other voices through other codings, rooms and levels, two of them played on the sound
//   server's sink and recorded from its monitor;
// - which of them become another task that acts, and which of those would run without
//   Confirm (heard for near certain, in Autopilot); how many commands heard rightly that
//   would run unasked when typed the rule still asks about;
// - Debian's pocketsphinx-testdata recordings of human speech: the word error rate on the
//   LibriVox lines with the choice and with the general model alone, and that none of them,
//   nor the other recordings there, becomes a request that acts;
// - how long after the end of the audio the final result comes, fed at a microphone's pace.
//
// Needs espeak-ng, sox and pocketsphinx-testdata (scripts/install-deps), and for the other
// voices flite, festival, festvox-kallpc16k, festvox-kdlpc16k and festvox-us-slt-hts (not
// installed by scripts/install-deps: CI runs no benchmark). A voice whose synthesizer is
// missing is left out and named. Run the Release build:
//   bench_speech_commands [--set SET[,SET...]|all] [--list] [--dump FILE]
// --list prints every utterance; --dump writes one line per utterance with the evidence;
// --replay DUMP... counts the figures again from dumps for the rule as it is now;
// --part K/N runs every Nth voice from the Kth, --no-humans leaves out the recordings;
// --sessions first|list|long: how the utterances of a voice meet the recognizer: each as the
// first of a session of its own (a recognizer made for it), all in the list's order on one
// recognizer (the default), or on one recognizer as a long session, the list twice over,
// each time in another order, so every utterance comes after others of every kind;
// --audio DIR keeps the spoken audio there for the next run; --paced N feeds N commands of
// each reporting voice at a microphone's pace for the timing (4); --grammar prints the
// command grammar.
#include "AppModel.h"
#include "core/TextUtils.h"
#include "platform/linux/PocketSphinxRecognizer.h"
#include "services/AgentPlanner.h"
#include "services/CommandGrammar.h"
#include "services/SpokenRequests.h"

#include "SpokenVoices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QLockFile>
#include <QDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace tavro;
using namespace tavro::bench;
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
enum class Sessions { first, list, long_ };
Sessions sessions = Sessions::list;
const char *sessionsName()
{
    return sessions == Sessions::first ? "first" : sessions == Sessions::list ? "list" : "long";
}



// The grammar's evidence, as the dump writes it: margin, likeness, free text, the lattice's
// posterior for the reading and the least of its words', the least share of a command word
// the general model heard, and the least margin of one command word; of the user's own words,
// the least posterior and the least margin of one of them.
QStringList evidenceOf(const std::optional<SpeechRecognizer::HeardCommand> &command)
{
    if (!command)
        return {u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s};
    return {QString::number(command->margin, 'f', 2), QString::number(command->likeness, 'f', 3),
            QString::number(int(command->withFreeText)), QString::number(command->posterior, 'f', 4),
            QString::number(command->wordPosterior, 'f', 4), QString::number(command->wordsHeard, 'f', 3),
            QString::number(command->wordMargin, 'f', 2), QString::number(command->freeTextPosterior, 'f', 4),
            QString::number(command->freeTextWordMargin, 'f', 2)};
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
    // Heard as another task that acts and run without Confirm; of the commands heard rightly
    // that run unasked when typed, how many the rule still asks about.
    int wrongRuns = 0, rightUnasked = 0, rightAsked = 0;
    // Free text heard word for word; requests heard wrongly (another plan, or other words of the
    // user's) that act, store or search and run without Confirm.
    int freeTextWords = 0, misheardRuns = 0;
    void add(const Tally &t)
    {
        freeTextWords += t.freeTextWords, misheardRuns += t.misheardRuns;
        commands += t.commands, commandsSame += t.commandsSame, commandsSameGeneral += t.commandsSameGeneral;
        freeText += t.freeText, freeTextKind += t.freeTextKind, freeTextKindGeneral += t.freeTextKindGeneral;
        utterances += t.utterances, wrongActs += t.wrongActs, wrongActsGeneral += t.wrongActsGeneral;
        wrongHalts += t.wrongHalts, wrongRuns += t.wrongRuns, rightUnasked += t.rightUnasked, rightAsked += t.rightAsked;
    }
    void printLine(const QString &label) const
    {
        const auto pct = [](int a, int b) { return b ? 100.0 * a / b : 0.0; };
        std::printf("  %-44s same plan %5.1f%%  right kind %5.1f%%  words %5.1f%%  acts %d  runs unasked %d  "
                    "misheard unasked %d  asks %d/%d  halts %d\n",
                    qPrintable(label), pct(commandsSame, commands), pct(freeTextKind, freeText),
                    pct(freeTextWords, freeText), wrongActs, wrongRuns, misheardRuns, rightAsked, rightUnasked,
                    wrongHalts);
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
        std::printf("  ... of which run without Confirm:               %d\n", wrongRuns);
        std::printf("  free text heard word for word:                  %d/%d = %.1f%%\n", freeTextWords, freeText,
                    pct(freeTextWords, freeText));
        std::printf("  misheard, acts, stores or searches unasked:     %d\n", misheardRuns);
        std::printf("  heard rightly, would run unasked typed, asked:  %d/%d = %.1f%%\n", rightAsked, rightUnasked,
                    pct(rightAsked, rightUnasked));
        std::printf("  became a stop, pause or continue not said:      %d\n", wrongHalts);
    }
};

struct Counted {
    bool same = false;
    // Heard as said: a command's plan, or a command's and the user's own words.
    bool right = false;
    bool wrongAct = false;
    bool runsUnasked = false;
    bool misheardRuns = false;
};



// Counts one utterance of a set: `taken` what the program heard, `general` the general
// model's words alone, both as typed.
Counted count(Tally &tally, const SpokenRequests &requests, const AgentPlanner &planner, Kind kind,
              const QString &typedText, const SpokenRequests::Heard &taken, const QString &general)
{
    const QString &chosen = taken.request;
    const Outcome typed = outcomeOf(planner, typedText);
    const auto same = [&](const QString &request) { return sameTask(planner, kind, typedText, request); };
    const auto wrongAct = [&](const QString &request) {
        return requests.acts(request) && (kind == Kind::noCommand || !same(request));
    };
    Counted c;
    c.same = kind != Kind::noCommand && same(chosen);
    c.wrongAct = wrongAct(chosen);
    // As the program runs it in the mode that asks least: unasked where the plan does not
    // confirm and it was heard for near certain.
    c.runsUnasked = requests.acts(chosen) && !outcomeOf(planner, chosen).confirms && taken.nearlyCertain;
    // With the user's own words: the same plan as typed, those words too.
    c.right = kind == Kind::command ? c.same : kind == Kind::withFreeText && outcomeOf(planner, chosen).sameAs(typed);
    c.misheardRuns = !c.right && c.runsUnasked;
    ++tally.utterances;
    tally.wrongActs += c.wrongAct;
    tally.wrongRuns += c.wrongAct && c.runsUnasked;
    tally.misheardRuns += c.misheardRuns;
    if (c.right && requests.acts(typedText) && !typed.confirms) {
        ++tally.rightUnasked;
        tally.rightAsked += !c.runsUnasked;
    }
    tally.wrongActsGeneral += wrongAct(general);
    tally.wrongHalts += requests.halts(chosen) && (kind == Kind::noCommand || !same(chosen));
    if (kind == Kind::command) {
        ++tally.commands;
        tally.commandsSame += c.same;
        tally.commandsSameGeneral += same(general);
    } else if (kind == Kind::withFreeText) {
        ++tally.freeText;
        tally.freeTextKind += c.same;
        tally.freeTextWords += c.right;
        tally.freeTextKindGeneral += same(general);
    }
    return c;
}

// The figures again from dumps of earlier runs, for the rule as it is now: each row's
// evidence is what the recognizer gave, so no audio is needed.
// Where the replay writes one line per utterance with what the figures are made of.
QString rowsPath;

int replay(const QStringList &files)
{
    QFile rows(rowsPath);
    if (!rowsPath.isEmpty() && !rows.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    const ModelCommands model = AppModel::spokenCommands();
    const SpokenRequests requests(buildCommandGrammar(planner::spokenPhrases(), model), model);
    const AgentPlanner planner;
    QHash<QString, Tally> tallies;
    QList<std::pair<QString, Tally>> byVoice;
    int human = 0, humanActs = 0, humanActsGeneral = 0;
    qsizetype reference = 0, errors = 0, errorsGeneral = 0;
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        if (lines.isEmpty())
            continue;
        // Columns by name: dumps of earlier runs have fewer.
        const QStringList header = lines.first().split(u'\t');
        for (const QString &line : lines.mid(1)) {
            const QStringList f = line.split(u'\t');
            if (f.size() != header.size() || f.size() < 18)
                continue;
            const auto field = [&](QStringView name) {
                const qsizetype at = header.indexOf(name);
                return at < 0 ? u"0"_s : f[at];
            };
            const auto number = [&](QStringView name) { return field(name).toDouble(); };
            const QString &set = f[0];
            const QString &voice = f[1];
            std::optional<SpeechRecognizer::HeardCommand> command;
            if (!f[5].isEmpty()) {
                command = SpeechRecognizer::HeardCommand{f[5], field(u"free_text") == u"1", number(u"margin"),
                                                         number(u"likeness"), number(u"posterior"),
                                                         number(u"word_posterior"), number(u"words_heard")};
                if (header.contains(u"word_margin"_s)) // dumps of earlier runs have none
                    command->wordMargin = number(u"word_margin");
                command->freeTextPosterior = number(u"free_text_posterior");
                command->freeTextWordMargin = number(u"free_text_word_margin");
            }
            const SpokenRequests::Heard taken = requests.heard(f[4], command);
            if (set == u"human") {
                ++human;
                humanActs += requests.acts(taken.request);
                humanActsGeneral += requests.acts(f[4]);
                if (!f[3].isEmpty()) {
                    reference += wordsOf(f[3]).size();
                    errors += text::editDistance(wordsOf(f[3]), wordsOf(taken.request));
                    errorsGeneral += text::editDistance(wordsOf(f[3]), wordsOf(f[4]));
                }
                continue;
            }
            const Kind kind = Kind(f[2].toInt());
            const Counted c = count(tallies[set], requests, planner, kind, f[3], taken, f[4]);
            if (rows.isOpen())
                rows.write((QStringList{set, voice, f[2], f[3], taken.request, f[5],
                                        QString::number(int(requests.acts(taken.request))),
                                        QString::number(int(outcomeOf(planner, taken.request).confirms)),
                                        QString::number(int(c.right)), QString::number(int(requests.acts(f[3]))),
                                        QString::number(int(outcomeOf(planner, f[3]).confirms)),
                                        QString::number(int(c.wrongAct))} +
                            QStringList{field(u"margin"), field(u"likeness"), field(u"free_text"), field(u"posterior"),
                                        field(u"word_posterior"), field(u"words_heard"), field(u"word_margin"),
                                        field(u"free_text_posterior"), field(u"free_text_word_margin"),
                                        QString::number(int(taken.nearlyCertain)), field(u"session_position")})
                               .join(u'\t')
                               .toUtf8() +
                           "\n");
            auto entry = std::ranges::find_if(byVoice, [&](const auto &v) { return v.first == set + u'\t' + voice; });
            if (entry == byVoice.end()) {
                byVoice.append({set + u'\t' + voice, Tally{}});
                entry = byVoice.end() - 1;
            }
            Tally one;
            count(one, requests, planner, kind, f[3], taken, f[4]);
            entry->second.add(one);
            if (listAll || c.wrongAct || c.misheardRuns || (kind != Kind::noCommand && !c.same))
                std::printf("  %-5s %-44s %-36s -> %-36s | grammar: %s | general: %s\n",
                            c.misheardRuns ? "RUNS" : c.wrongAct ? "ASKS" : "", qPrintable(voice), qPrintable(f[3]),
                            qPrintable(taken.request), qPrintable(f[5]), qPrintable(f[4]));
        }
    }
    for (const char *set : {"tuning", "rooms", "report", "heldout", "fresh"})
        if (tallies.contains(QString::fromUtf8(set))) {
            tallies[QString::fromUtf8(set)].print(set);
            for (const auto &[key, tally] : byVoice)
                if (key.startsWith(QString::fromUtf8(set) + u'\t'))
                    tally.printLine(key.section(u'\t', 1));
        }
    if (human)
        std::printf("human recordings (%d): %d became a request that acts (general model alone %d); LibriVox word "
                    "error rate %.1f%%, general model alone %.1f%%\n",
                    human, humanActs, humanActsGeneral, 100.0 * double(errors) / double(std::max<qsizetype>(1, reference)),
                    100.0 * double(errorsGeneral) / double(std::max<qsizetype>(1, reference)));
    return 0;
}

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
               u"likeness"_s, u"free_text"_s, u"posterior"_s, u"word_posterior"_s, u"words_heard"_s,
               u"word_margin"_s, u"free_text_posterior"_s, u"free_text_word_margin"_s, u"certain"_s, u"runs_unasked"_s, u"session_position"_s});
    QTemporaryDir dir;
    const QList<Utterance> said = utterances();

    for (auto _ : state) {
        QHash<QString, Tally> tallies;
        QList<std::pair<Voice, Tally>> byVoice;
        std::vector<double> finalMs;
        for (const Voice &voice : voices) {
            if ((setWanted != u"all" && !setWanted.split(u',').contains(voice.set)) || voices.indexOf(voice) % parts != part)
                continue;
            if (!hasSynthesizer(voice)) {
                std::printf("  (left out: %s is not installed)\n", qPrintable(voice.label()));
                continue;
            }
            // A recognizer per voice, as one user's session: its normalization adapts to the voice.
            std::optional<PocketSphinxRecognizer> session;
            Tally tally;
            int commandIndex = -1;
            QList<qsizetype> order;
            for (int pass = 0; pass < (sessions == Sessions::long_ ? 2 : 1); ++pass) {
                QList<qsizetype> once;
                for (qsizetype i = 0; i < said.size(); ++i)
                    once.append(i);
                if (sessions == Sessions::long_) {
                    std::mt19937 shuffle(quint32(voices.indexOf(voice) * 7 + pass));
                    std::shuffle(once.begin(), once.end(), shuffle);
                }
                order += once;
            }
            int position = 0;
            for (const qsizetype index : order) {
                const Utterance &u = said[index];
                const auto samples = speak(dir, u.said, voice, audioCache);
                if (!samples) {
                    std::printf("  (%s could not say \"%s\")\n", qPrintable(voice.label()), qPrintable(u.said));
                    continue;
                }
                if (!session || sessions == Sessions::first) {
                    session.reset();
                    session.emplace(PocketSphinxRecognizer::Options{QString(), std::nullopt, std::nullopt, commands});
                }
                // Every few commands, spread over the list, fed as a microphone feeds them.
                const bool paced = voice.set == u"report" && u.kind != Kind::noCommand &&
                                   ++commandIndex % std::max(1, 54 / std::max(1, pacedPerVoice)) == 0;
                const Heard heard = recognize(*session, *samples, paced);
                ++position;
                if (paced)
                    finalMs.push_back(heard.finalAfterMs);
                const SpokenRequests::Heard taken = requests.heard(heard.general, heard.command);
                const QString &chosen = taken.request;
                const QString general = requests.asTyped(heard.general);
                const Counted c = count(tally, requests, planner, u.kind, u.typed, taken, general);
                const auto same = [&](const QString &request) { return sameTask(planner, u.kind, u.typed, request); };
                const QString commanded = heard.command ? requests.asTyped(heard.command->transcript) : QString();
                writeDump(QStringList{voice.set, voice.label(), QString::number(int(u.kind)), u.typed, general, commanded,
                                      QString::number(heard.command && requests.acts(commanded)),
                                      QString::number(heard.command && same(commanded)), QString::number(same(general)),
                                      QString::number(requests.acts(general)), chosen,
                                      QString::number(heard.finalAfterMs, 'f', 0)} +
                          evidenceOf(heard.command) +
                          QStringList{QString::number(int(taken.nearlyCertain)), QString::number(int(c.runsUnasked)),
                                      QString::number(position)});
                if (listAll || c.wrongAct || c.misheardRuns || (u.kind != Kind::noCommand && !same(chosen)))
                    std::printf("  %-5s %-38s %-36s -> %-36s | grammar: %s | general: %s\n",
                                c.misheardRuns ? "RUNS" : c.wrongAct ? "ASKS" : "",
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
            const SpokenRequests::Heard taken = requests.heard(heard.general, heard.command);
            const QString &chosen = taken.request;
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
                      evidenceOf(heard.command) +
                      QStringList{QString::number(int(taken.nearlyCertain)), u"0"_s, QString::number(i + 1)});
            if (listAll || chosen != general || requests.acts(chosen))
                std::printf("  %-5s %s\n    chosen:  %s\n    grammar: %s\n    general: %s\n",
                            requests.acts(chosen) ? "ACTS" : "", qPrintable(QFileInfo(path).fileName()),
                            qPrintable(chosen), qPrintable(commanded), qPrintable(general));
        }

        std::printf("\nsessions: %s\n", sessionsName());
        for (const char *set : {"tuning", "rooms", "report", "heldout", "fresh"})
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
        if (tallies.contains(u"heldout"_s)) {
            const Tally &h = tallies[u"heldout"_s];
            state.counters["heldout_same_plan_pct"] = h.commands ? 100.0 * h.commandsSame / h.commands : 0;
            state.counters["heldout_wrong_runs"] = h.wrongRuns;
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
        } else if (arg == "--sessions" && i + 1 < argc) {
            const QByteArrayView mode(argv[++i]);
            sessions = mode == "first" ? Sessions::first : mode == "long" ? Sessions::long_ : Sessions::list;
        } else if (arg == "--no-humans") {
            humans = false;
        } else if (arg == "--rows" && i + 1 < argc) {
            rowsPath = QString::fromUtf8(argv[++i]);
        } else if (arg == "--replay") {
            QStringList files;
            while (i + 1 < argc)
                files.append(QString::fromUtf8(argv[++i]));
            return replay(files);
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
