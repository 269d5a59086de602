// The module of the speech backends: the speech engine, the recognizer with its microphone
// and the audio player, and with them Qt Multimedia and the sound server's libraries.
#include "platform/linux/EspeakSpeechSynthesizer.h"
#include "platform/linux/PocketSphinxRecognizer.h"
#include "platform/linux/QtAudioPlayer.h"
#include "platform/linux/modules/ModuleEntryPoints.h"

#include <QAudioDevice>
#include <QMediaDevices>

// C linkage keeps the plain names that ModuleEntryPoints.h lists as strings for the lookup;
// default visibility keeps them exported even when the module is built with hidden symbols.
#define TAVRO_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

TAVRO_MODULE_EXPORT tavro::SpeechSynthesizer *tavro_new_speech_synthesizer(tavro::Clock *clock)
{
    // The clock is dereferenced at once, so the caller must pass one; null is not an option here,
    // unlike in the recognizer's arguments.
    return new tavro::EspeakSpeechSynthesizer(*clock);
}

TAVRO_MODULE_EXPORT tavro::SpeechRecognizer *tavro_new_speech_recognizer(const QString *grammar,
                                                                          const tavro::SpeechCommands *commands)
{
    // A null argument leaves the default of its option in place.
    tavro::PocketSphinxRecognizer::Options options;
    if (grammar)
        options.grammar = *grammar;
    if (commands)
        options.commands = *commands;
    return new tavro::PocketSphinxRecognizer(std::move(options));
}

TAVRO_MODULE_EXPORT tavro::AudioPlayer *tavro_new_audio_player()
{
    return new tavro::QtAudioPlayer();
}

TAVRO_MODULE_EXPORT bool tavro_has_audio_input()
{
    return !QMediaDevices::audioInputs().isEmpty();
}

// A C symbol carries no types, so a signature that drifted from the header would still be found by
// name. These checks stop the build instead.
static_assert(std::is_same_v<decltype(tavro_new_speech_synthesizer), tavro::modules::NewSpeechSynthesizer>);
static_assert(std::is_same_v<decltype(tavro_new_speech_recognizer), tavro::modules::NewSpeechRecognizer>);
static_assert(std::is_same_v<decltype(tavro_new_audio_player), tavro::modules::NewAudioPlayer>);
static_assert(std::is_same_v<decltype(tavro_has_audio_input), tavro::modules::HasAudioInput>);
