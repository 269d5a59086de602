/*
 * Makes speech for tests: espeak-ng's samples are written as a WAV file in the caller's folder,
 * and sox converts that file. One function returns a path, good only while the folder lasts, the
 * other the encoded bytes. File names are fixed, so a second call on the same folder replaces the
 * first one's files.
 */
#include "support/SpokenRecording.h"

#include "core/Clock.h"
#include "platform/linux/EspeakSpeechSynthesizer.h"

#include <QFile>
#include <QProcess>

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {

std::optional<QString> recordSpokenCommand(const QTemporaryDir &dir, const QString &text)
{
    SystemClock clock;
    EspeakSpeechSynthesizer synthesizer(clock);
    synthesizer.setRate(160);
    synthesizer.setVoice(u"gmw/en-US"_s);
    const auto pcm = synthesizer.synthesize(text);
    if (!pcm)
        return std::nullopt;
    const QString spoken = dir.filePath(u"spoken.wav"_s);
    QFile file(spoken);
    if (!file.open(QIODevice::WriteOnly) || file.write(EspeakSpeechSynthesizer::wavFile(*pcm)) < 0)
        return std::nullopt;
    // Closing flushes QFile's buffer; sox, a separate process, would otherwise read a file cut
    // short.
    file.close();
    const QString recorded = dir.filePath(u"recorded.wav"_s);
    QProcess sox;
    // The pad effect adds 0.5 s of silence before and 0.7 s after: 1 s of speech becomes 2.2 s, or
    // 35,200 samples.
    sox.start(u"sox"_s, {spoken, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, u"-e"_s,
                         u"signed-integer"_s, recorded, u"pad"_s, u"0.5"_s, u"0.7"_s});
    if (!sox.waitForFinished(20000) || sox.exitCode() != 0)
        return std::nullopt;
    return recorded;
}

std::optional<QByteArray> spokenMp3(const QTemporaryDir &dir, const QString &text)
{
    SystemClock clock;
    EspeakSpeechSynthesizer synthesizer(clock);
    const auto pcm = synthesizer.synthesize(text);
    if (!pcm)
        return std::nullopt;
    QFile wav(dir.filePath(u"spoken-for-mp3.wav"_s));
    if (!wav.open(QIODevice::WriteOnly) || wav.write(EspeakSpeechSynthesizer::wavFile(*pcm)) < 0)
        return std::nullopt;
    wav.close();
    const QString encoded = dir.filePath(u"spoken.mp3"_s);
    QProcess sox;
    // For MP3, -C 64 asks for 64 kbit/s; sox takes the format from the output's extension.
    sox.start(u"sox"_s, {wav.fileName(), u"-C"_s, u"64"_s, encoded});
    if (!sox.waitForFinished(20000) || sox.exitCode() != 0)
        return std::nullopt;
    QFile mp3(encoded);
    if (!mp3.open(QIODevice::ReadOnly))
        return std::nullopt;
    return mp3.readAll();
}

} // namespace tavro::test
