#pragma once

// The voices, rooms and lines of the spoken-request benchmarks, the utterances they say and
// the audio made of them, and what a request makes the program do as the figures compare it.
// Needs espeak-ng and sox, and for the other voices flite and festival with its voices.
#include "AppModel.h"
#include "services/AgentPlanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <optional>

namespace tavro::bench {

using namespace Qt::Literals::StringLiterals;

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
inline const QList<Voice> voices{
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
inline const QHash<QString, QStringList> conditionParts{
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

inline QList<QStringList> conditionSteps(const QString &condition)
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

inline QList<Utterance> utterances()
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

inline bool run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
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

inline bool hasSynthesizer(const Voice &voice)
{
    if (voice.synthesizer == u"festival")
        return !QStandardPaths::findExecutable(u"text2wave"_s).isEmpty() &&
               (QFileInfo::exists(u"/usr/share/festival/voices/english/"_s + voice.name) ||
                QFileInfo::exists(u"/usr/share/festival/voices/us/"_s + voice.name));
    return !QStandardPaths::findExecutable(voice.synthesizer).isEmpty();
}

inline std::optional<QByteArray> samplesOf(const QString &wav)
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

inline std::optional<QByteArray> spoken(const QTemporaryDir &dir, const QString &text, const Voice &voice);

// 16 kHz mono samples of `text` said by `voice`, with the silence a microphone records around it.
// Kept in `cache` where given, and found there again on the next run.
inline std::optional<QByteArray> speak(const QTemporaryDir &dir, const QString &text, const Voice &voice,
                                       const QString &cache = {})
{
    if (cache.isEmpty())
        return spoken(dir, text, voice);
    QString name = voice.label() + u' ' + text;
    name.replace(u'/', u'_');
    QFile cached(cache + u'/' + name + u".raw"_s);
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
inline const QList<Talker> talkers{
    {u"babble"_s, u"en-us+f2"_s, u"190"_s, u"0.2"_s,
     u"so then we went down to the market and bought some bread and the rain started again before we got home"_s},
    {u"chatter"_s, u"en-gb+m3"_s, u"170"_s, u"0.2"_s,
     u"well i told him the train was late again and nobody knew when the next one would come in"_s},
    {u"cafe"_s, u"en-us+Annie"_s, u"180"_s, u"0.15"_s,
     u"and after lunch we could walk along the river if the weather holds up for another hour or so"_s},
};

// `in` played on the sound server's default sink and recorded from a microphone on its monitor
// at 16 kHz mono, as the program's recognizer asks for it: the server converts both ways.
inline bool throughMicrophone(const QTemporaryDir &dir, const QString &in, const QString &out)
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

inline std::optional<QByteArray> spoken(const QTemporaryDir &dir, const QString &text, const Voice &voice)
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
inline Outcome outcomeOf(const AgentPlanner &planner, const QString &request)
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

// Whether `request` makes the task `typed` makes: for a command with the user's words after
// it the same kind of task (its words are the general model's), else the same plan.
inline bool sameTask(const AgentPlanner &planner, Kind kind, const QString &typed, const QString &request)
{
    const Outcome t = outcomeOf(planner, typed);
    const Outcome o = outcomeOf(planner, request);
    return kind == Kind::withFreeText ? o.kind == t.kind : o.sameAs(t);
}

} // namespace tavro::bench
