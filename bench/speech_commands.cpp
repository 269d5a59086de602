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

struct Voice {
    QString set;         // "tuning", "rooms", "report", "heldout" or "fresh"
    QString synthesizer; // espeak-ng, flite, festival
    QString name;
    double stretch = 1;  // longer than 1: slower speech
    double noise = 0;    // the amplitude of pink noise mixed in
    QString condition = {}; // what a microphone, a room or a line does to it (conditionEffects)
    bool operator==(const Voice &) const = default;
    QString label() const
    {
        QString l = synthesizer + u' ' + name;
        if (stretch != 1)
            l += u" x"_s + QString::number(stretch);
        if (noise > 0)
            l += u" +noise"_s;
        if (!condition.isEmpty())
            l += u" /"_s + condition;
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
    // Held out: no voice of the sets above, each through a condition neither set has. espeak-ng
    // through its Klatt formant synthesizer (the variants), flite's 8 kHz diphone voice, and
    // voices of our own: a held-out voice shifted in pitch, which moves its formants too.
    {u"heldout"_s, u"espeak-ng"_s, u"en-029+klatt2"_s, 1.0, 0, u"reverb"_s},
    {u"heldout"_s, u"espeak-ng"_s, u"en-gb-scotland+klatt4"_s, 1.0, 0, u"telephone"_s},
    {u"heldout"_s, u"espeak-ng"_s, u"en-us-nyc+adam"_s, 1.0, 0, u"laptop"_s},
    {u"heldout"_s, u"espeak-ng"_s, u"en-gb-x-gbclan+edward"_s, 1.0, 0, u"amr"_s},
    {u"heldout"_s, u"espeak-ng"_s, u"en-gb-x-gbcwmd+benjamin"_s, 1.0, 0, u"clipped"_s},
    {u"heldout"_s, u"espeak-ng"_s, u"en+caleb"_s, 1.25, 0, u"whitenoise"_s},
    {u"heldout"_s, u"flite"_s, u"kal"_s, 1.0, 0, u"quietroom"_s},
    {u"heldout"_s, u"flite"_s, u"kal"_s, 0.85, 0, u"mp3"_s},
    {u"heldout"_s, u"flite"_s, u"kal"_s, 1.0, 0, u"higher+laptop"_s},
    {u"heldout"_s, u"espeak-ng"_s, u"en-029+klatt6"_s, 1.0, 0, u"deeper+babble"_s},
    {u"heldout"_s, u"espeak-ng"_s, u"en-us-nyc+klatt3"_s, 1.0, 0, u"ulaw"_s},
    {u"heldout"_s, u"espeak-ng"_s, u"en-gb-scotland+david"_s, 1.1, 0, u"reverb+brownnoise"_s},
    // The tuning voices through rooms, lines and microphones of the kinds the held-out set has,
    // with other settings, so the front end is set on such sounds too.
    {u"rooms"_s, u"espeak-ng"_s, u"en-us"_s, 1.0, 0, u"hall"_s},
    {u"rooms"_s, u"flite"_s, u"kal16"_s, 1.0, 0, u"alaw"_s},
    {u"rooms"_s, u"festival"_s, u"kal_diphone"_s, 1.0, 0, u"mp3wide"_s},
    {u"rooms"_s, u"espeak-ng"_s, u"en-gb-x-rp"_s, 1.0, 0, u"clipped12"_s},
    {u"rooms"_s, u"flite"_s, u"rms"_s, 1.0, 0, u"rumble"_s},
    {u"rooms"_s, u"espeak-ng"_s, u"en-us+f3"_s, 0.8, 0, u"far"_s},
    {u"rooms"_s, u"festival"_s, u"kal_diphone"_s, 1.0, 0, u"chatter"_s},
    {u"rooms"_s, u"flite"_s, u"kal16"_s, 1.0, 0, u"hum"_s},
    // A second held-out set that no choice of the front end saw: voices of no set above and
    // lines, codings, rooms and levels of no set above, two of them played on the sound
    // server's sink and recorded from a microphone on its monitor, as the program hears it.
    {u"fresh"_s, u"espeak-ng"_s, u"en-us+klatt5"_s, 1.0, 0, u"bluetooth"_s},
    {u"fresh"_s, u"espeak-ng"_s, u"en-gb+klatt"_s, 1.0, 0, u"vorbis"_s},
    {u"fresh"_s, u"espeak-ng"_s, u"en-us+m3"_s, 1.0, 0, u"microphone"_s},
    {u"fresh"_s, u"espeak-ng"_s, u"en-gb-x-rp+f4"_s, 1.0, 0, u"adpcm"_s},
    {u"fresh"_s, u"espeak-ng"_s, u"en-029+m7"_s, 0.9, 0, u"echo"_s},
    {u"fresh"_s, u"espeak-ng"_s, u"en-us-nyc+Andy"_s, 1.0, 0, u"msadpcm+pinknoise"_s},
    {u"fresh"_s, u"flite"_s, u"slt"_s, 1.0, 0, u"lower+overdrive"_s},
    {u"fresh"_s, u"flite"_s, u"awb"_s, 1.1, 0, u"higher+microphone"_s},
    {u"fresh"_s, u"espeak-ng"_s, u"en-gb-scotland+Lee"_s, 1.0, 0, u"whisperquiet"_s},
    {u"fresh"_s, u"festival"_s, u"ked_diphone"_s, 1.0, 0, u"lower+cafe"_s},
};

// The sox steps of one condition, after the speech is 16 kHz mono: an effect chain, or a
// round trip through a lossy format ("format:" the file type and its options).
const QHash<QString, QStringList> conditionParts{
    {u"reverb"_s, {u"reverb"_s, u"45"_s, u"50"_s, u"70"_s}},
    {u"quietroom"_s, {u"reverb"_s, u"25"_s, u"60"_s, u"40"_s, u"gain"_s, u"-20"_s}},
    {u"telephone"_s, {u"format:gsm"_s, u"sinc"_s, u"300-3400"_s}},
    {u"amr"_s, {u"format:amr-nb"_s, u"sinc"_s, u"200-3600"_s}},
    {u"mp3"_s, {u"format:mp3"_s, u"-C"_s, u"16"_s}},
    {u"ulaw"_s, {u"format:wav8"_s, u"-e"_s, u"u-law"_s}},
    {u"laptop"_s, {u"highpass"_s, u"150"_s, u"lowpass"_s, u"6500"_s, u"gain"_s, u"-10"_s, u"noise:brownnoise:0.006"_s}},
    {u"clipped"_s, {u"gain"_s, u"16"_s}},
    {u"whitenoise"_s, {u"noise:whitenoise:0.02"_s}},
    {u"brownnoise"_s, {u"noise:brownnoise:0.03"_s}},
    {u"babble"_s, {u"babble"_s}},
    {u"higher"_s, {u"pitch"_s, u"350"_s}},
    {u"deeper"_s, {u"pitch"_s, u"-300"_s}},
    // The rooms set's.
    {u"hall"_s, {u"reverb"_s, u"60"_s, u"40"_s, u"90"_s, u"100"_s, u"20"_s}},
    {u"alaw"_s, {u"format:wav8"_s, u"-e"_s, u"a-law"_s, u"sinc"_s, u"300-3400"_s}},
    {u"mp3wide"_s, {u"format:mp3"_s, u"-C"_s, u"24"_s}},
    {u"clipped12"_s, {u"gain"_s, u"12"_s}},
    {u"rumble"_s, {u"noise:brownnoise:0.02"_s}},
    {u"far"_s, {u"reverb"_s, u"30"_s, u"50"_s, u"60"_s, u"gain"_s, u"-26"_s}},
    {u"chatter"_s, {u"chatter"_s}},
    {u"hum"_s, {u"dcshift"_s, u"0.04"_s, u"noise:sine50:0.03"_s}},
    // The fresh held-out set's.
    {u"bluetooth"_s, {u"format:cvsd"_s, u"-r"_s, u"32000"_s, u"sinc"_s, u"250-3500"_s}},
    {u"vorbis"_s, {u"format:ogg"_s, u"-C"_s, u"-1"_s}},
    {u"adpcm"_s, {u"format:wav8"_s, u"-e"_s, u"ima-adpcm"_s}},
    {u"echo"_s, {u"echo"_s, u"0.8"_s, u"0.7"_s, u"45"_s, u"0.4"_s, u"110"_s, u"0.25"_s}},
    {u"msadpcm"_s, {u"format:wav"_s, u"-r"_s, u"11025"_s, u"-e"_s, u"ms-adpcm"_s}},
    {u"pinknoise"_s, {u"noise:pinknoise:0.035"_s}},
    {u"lower"_s, {u"pitch"_s, u"-200"_s}},
    {u"overdrive"_s, {u"overdrive"_s, u"12"_s, u"10"_s}},
    {u"whisperquiet"_s, {u"gain"_s, u"-32"_s, u"noise:whitenoise:0.0015"_s}},
    {u"cafe"_s, {u"cafe"_s}},
    {u"microphone"_s, {u"microphone"_s}},
};

QList<QStringList> conditionSteps(const QString &condition)
{
    QList<QStringList> steps;
    for (const QString &part : condition.split(u'+', Qt::SkipEmptyParts))
        if (const auto found = conditionParts.constFind(part); found != conditionParts.cend())
            steps.append(*found);
    return steps;
}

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

// The voices talking in the background of the babble conditions.
struct Talker {
    QString condition;
    QString voice;
    QString rate;
    QString volume;
    QString text;
};
const QList<Talker> talkers{
    {u"babble"_s, u"en-us+f2"_s, u"190"_s, u"0.2"_s,
     u"so then we went down to the market and bought some bread and the rain started again before we got home"_s},
    {u"chatter"_s, u"en-gb+m3"_s, u"170"_s, u"0.2"_s,
     u"well i told him the train was late again and nobody knew when the next one would come in"_s},
    {u"cafe"_s, u"en-us+Annie"_s, u"180"_s, u"0.15"_s,
     u"and after lunch we could walk along the river if the weather holds up for another hour or so"_s},
};

// `in` played on the sound server's default sink and recorded from a microphone on its monitor
// at 16 kHz mono, as the program's recognizer asks for it: the server converts both ways.
bool throughMicrophone(const QTemporaryDir &dir, const QString &in, const QString &out)
{
    static const bool ready = [] {
        QProcess info;
        info.start(u"pactl"_s, {u"get-default-sink"_s});
        if (!info.waitForFinished(5000) || info.exitCode() != 0)
            return false;
        const QString sink = QString::fromUtf8(info.readAllStandardOutput()).trimmed();
        return run(u"pactl"_s, {u"load-module"_s, u"module-remap-source"_s, u"master="_s + sink + u".monitor"_s,
                                u"source_name=bench_microphone"_s});
    }();
    if (!ready)
        return false;
    // One recording at a time on the sink, whichever process of a split run makes it.
    QLockFile lock(QDir::temp().filePath(u"tavro-bench-microphone.lock"_s));
    if (!lock.lock())
        return false;
    const QString recorded = dir.filePath(u"microphone.raw"_s);
    QProcess recorder;
    recorder.start(u"parecord"_s, {u"-d"_s, u"bench_microphone"_s, u"--rate=16000"_s, u"--channels=1"_s,
                                   u"--format=s16le"_s, u"--raw"_s, recorded});
    if (!recorder.waitForStarted(5000))
        return false;
    QThread::msleep(300);
    const bool played = run(u"paplay"_s, {in});
    QThread::msleep(300);
    recorder.terminate();
    recorder.waitForFinished(5000);
    return played && run(u"sox"_s, {u"-t"_s, u"raw"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, u"-e"_s,
                                    u"signed-integer"_s, recorded, out});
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
    const auto mixNoise = [&](const QString &in, const QString &kind, double amplitude, const QString &out) {
        const QString noise = dir.filePath(u"noise.wav"_s);
        const auto clean = samplesOf(in);
        const double seconds = clean ? double(clean->size()) / 2 / 16000 : 0;
        // "sine50": mains hum at 50 Hz.
        QStringList synth{u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, noise, u"synth"_s,
                          QString::number(seconds, 'f', 3)};
        if (kind.startsWith(u"sine"_s))
            synth += {u"sine"_s, kind.sliced(4)};
        else
            synth.append(kind);
        synth += {u"vol"_s, QString::number(amplitude)};
        return run(u"sox"_s, synth) &&
               run(u"sox"_s, {u"-m"_s, u"-v"_s, u"1"_s, in, u"-v"_s, u"1"_s, noise, out});
    };
    QString current = recorded;
    if (voice.noise > 0) {
        const QString mixed = dir.filePath(u"mixed.wav"_s);
        if (!mixNoise(current, u"pinknoise"_s, voice.noise, mixed))
            return std::nullopt;
        current = mixed;
    }
    int step = 0;
    for (QStringList effects : conditionSteps(voice.condition)) {
        const QString out = dir.filePath(u"step"_s + QString::number(++step) + u".wav"_s);
        QStringList noise;
        effects.removeIf([&](const QString &e) {
            if (!e.startsWith(u"noise:"_s))
                return false;
            noise = e.split(u':');
            return true;
        });
        const auto talker = std::ranges::find_if(talkers, [&](const Talker &t) {
            return !effects.isEmpty() && effects.first() == t.condition;
        });
        if (talker != talkers.end()) {
            // Another voice talking across the room, all through the utterance.
            const QString other = dir.filePath(u"babble.wav"_s);
            const QString other16 = dir.filePath(u"babble16.wav"_s);
            if (!run(u"espeak-ng"_s, {u"-v"_s, talker->voice, u"-s"_s, talker->rate, u"-w"_s, other, talker->text}) ||
                !run(u"sox"_s, {other, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, other16}) ||
                !run(u"sox"_s, {u"-m"_s, u"-v"_s, u"1"_s, current, u"-v"_s, talker->volume, other16, out, u"trim"_s, u"0"_s,
                                QString::number(double(samplesOf(current).value_or(QByteArray()).size()) / 32000, 'f', 3)}))
                return std::nullopt;
        } else if (!effects.isEmpty() && effects.first() == u"microphone") {
            if (!throughMicrophone(dir, current, out))
                return std::nullopt;
        } else if (!effects.isEmpty() && effects.first().startsWith(u"format:"_s)) {
            // A round trip through a lossy coding, at the rate it codes.
            QString type = effects.takeFirst().sliced(7);
            QStringList encode{current};
            if ((type == u"gsm" || type == u"amr-nb" || type == u"wav8") && !effects.contains(u"-r"_s))
                encode += {u"-r"_s, u"8000"_s};
            if (type == u"wav8")
                type = u"wav"_s;
            const QString coded = dir.filePath(u"coded."_s + (type == u"amr-nb" ? u"amr"_s : type));
            QStringList filters;
            // A coding without a header ("cvsd") is read back at the rate it was written at.
            QStringList decode{u"-t"_s, type};
            for (qsizetype i = 0; i < effects.size(); ++i) {
                if ((effects[i] == u"-C" || effects[i] == u"-e" || effects[i] == u"-r") && i + 1 < effects.size()) {
                    encode += {effects[i], effects[i + 1]};
                    if (effects[i] == u"-r")
                        decode += {effects[i], effects[i + 1]};
                    ++i;
                } else {
                    filters.append(effects[i]);
                }
            }
            encode += {u"-t"_s, type, coded};
            encode += filters;
            decode += {coded, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, u"-e"_s, u"signed-integer"_s, out};
            if (!run(u"sox"_s, encode) || !run(u"sox"_s, decode))
                return std::nullopt;
        } else if (!effects.isEmpty()) {
            if (!run(u"sox"_s, QStringList{current, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, out} +
                                   effects + QStringList{u"rate"_s, u"16000"_s}))
                return std::nullopt;
        } else {
            QFile::remove(out);
            if (!QFile::copy(current, out))
                return std::nullopt;
        }
        current = out;
        if (noise.size() == 3) {
            const QString mixed = dir.filePath(u"noisy"_s + QString::number(step) + u".wav"_s);
            if (!mixNoise(current, noise[1], noise[2].toDouble(), mixed))
                return std::nullopt;
            current = mixed;
        }
    }
    return samplesOf(current);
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

// What a request makes the program do, as far as the figures compare it.
struct Outcome {
    QString kind; // the model's own command, or the planner's action
    std::optional<qint64> routine;
    std::optional<AgentAction> action;
    bool confirms = false;
    // What a memory would store.
    QString memory = {};
    bool sameAs(const Outcome &o) const
    {
        return kind == o.kind && routine == o.routine && action == o.action && confirms == o.confirms &&
               memory == o.memory;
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
    if (lowered.startsWith(u"remember"_s) || lowered.contains(u"remember "_s)) {
        QString memory = lowered;
        for (const QString &word : AppModel::memoryCommandWords())
            memory.remove(word);
        return {u"remember"_s, std::nullopt, std::nullopt, false, memory.simplified()};
    }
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

// Whether `request` makes the task `typed` makes: for a command with the user's words after
// it the same kind of task (its words are the general model's), else the same plan.
bool sameTask(const AgentPlanner &planner, Kind kind, const QString &typed, const QString &request)
{
    const Outcome t = outcomeOf(planner, typed);
    const Outcome o = outcomeOf(planner, request);
    return kind == Kind::withFreeText ? o.kind == t.kind : o.sameAs(t);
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
                const auto samples = speak(dir, u.said, voice);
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
