#pragma once

// The functions each backend module exports, by name and type, for the program that opens
// it and for the module that defines them. They hand over objects of the platform layer's
// interfaces, built inside the module; the caller owns them.
#include "platform/AudioPlayer.h"
#include "platform/SecretStore.h"
#include "platform/SpeechRecognizer.h"
#include "platform/SpeechSynthesizer.h"
#include "platform/linux/SpeechCommands.h"

#include <QString>

namespace tavro {

class Clock;

namespace modules {

// tavro-secrets: the desktop's Secret Service.
inline constexpr const char *secretsFile = "tavro-secrets.so";
inline constexpr const char *newSecretStoreName = "tavro_new_secret_store";
using NewSecretStore = SecretStore *();

// tavro-speech: the speech engine, the recognizer and its microphone, the audio player, and
// whether there is an audio input at all.
inline constexpr const char *speechFile = "tavro-speech.so";
inline constexpr const char *newSpeechSynthesizerName = "tavro_new_speech_synthesizer";
using NewSpeechSynthesizer = SpeechSynthesizer *(Clock *clock);
inline constexpr const char *newSpeechRecognizerName = "tavro_new_speech_recognizer";
// `grammar`: a JSGF grammar to recognize against, or null for the general language model;
// `commands`: heard beside the general model, or null for none.
using NewSpeechRecognizer = SpeechRecognizer *(const QString *grammar, const SpeechCommands *commands);
inline constexpr const char *newAudioPlayerName = "tavro_new_audio_player";
using NewAudioPlayer = AudioPlayer *();
inline constexpr const char *hasAudioInputName = "tavro_has_audio_input";
using HasAudioInput = bool();

// tavro-pdf: the text of a PDF file; false when it cannot be read.
inline constexpr const char *pdfFile = "tavro-pdf.so";
inline constexpr const char *pdfTextName = "tavro_pdf_text";
using PdfText = bool(const QString *path, QString *text);

} // namespace modules
} // namespace tavro
