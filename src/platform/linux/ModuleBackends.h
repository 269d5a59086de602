#pragma once

#include "platform/AudioPlayer.h"
#include "platform/SecretStore.h"
#include "platform/SpeechRecognizer.h"
#include "platform/SpeechSynthesizer.h"
#include "platform/linux/SpeechCommands.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tavro {

class Clock;

// The backends that bring large libraries of their own (the Secret Service's, the speech
// engine's, the recognizer's and Qt Multimedia's, Poppler's) are built into modules beside
// the program, so that a start maps none of them. Each backend made here stands for the
// real one and opens its module on first use: the secret store on a worker thread, the
// others where they are first called, unless openStartUpModules() opened them already. A
// module that cannot be opened is logged, and its backends answer as having nothing (no
// Secret Service, no voices, no recognizer, no audio output, no PDF text).
namespace modules {

std::unique_ptr<SecretStore> secretStore();
// The clock must outlive the synthesizer.
std::unique_ptr<SpeechSynthesizer> speechSynthesizer(Clock &clock);
// The general language model, and beside it the commands `commands` makes when given;
// they are made with the recognizer, on first use, so the launch does not wait for them.
std::unique_ptr<SpeechRecognizer> speechRecognizer(std::function<SpeechCommands()> commands = {});
AudioPlayerFactory audioPlayerFactory();
// Whether the sound server offers an audio input (Qt Multimedia lives in the speech module).
bool hasAudioInput();
// The text of every page of a PDF; none when it cannot be read. Blocking, as the reading is.
std::optional<QString> pdfText(const QString &path);

// Opens the modules that start-up needs at once (the Secret Service's and the speech
// backends') on a worker thread, and reads the speech engine's voices there, so that the
// GUI thread neither maps their libraries nor waits for the engine.
QCoro::Task<void> openStartUpModules(SpeechSynthesizer &synthesizer, SpeechRecognizer &recognizer);

} // namespace modules
} // namespace tavro
