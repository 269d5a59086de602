#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace tavro::test {

// espeak-ng speaks the text into a 16 kHz mono 16-bit WAV in `dir`, padded with silence
// as a microphone would record it; none when the voice or sox fails.
std::optional<QString> recordSpokenCommand(const QTemporaryDir &dir, const QString &text);

// The text in espeak-ng's default voice encoded as MP3 by sox, as a cloud voice sends
// speech; none when the voice or sox fails.
std::optional<QByteArray> spokenMp3(const QTemporaryDir &dir, const QString &text);

} // namespace tavro::test
