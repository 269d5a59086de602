#include "AppModel.h"

#include "core/TextUtils.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

void AppModel::setVoiceTurnSettings(const VoiceTurnSettings &settings)
{
    const bool altered = settings != m_voiceTurnSettings;
    assign(Field::voiceTurnSettings, m_voiceTurnSettings, settings);
    // The store keeps the normalized form; the field keeps the value as assigned.
    if (altered)
        m_voiceTurnSettingsStore.save(settings);
}

void AppModel::refreshVoiceDiagnostics()
{
    using Layer = VoiceDiagnosticItem::Layer;
    using State = ReadinessItem::State;
    const bool systemVoice = m_voiceConfig.providerID == u"macos"_s;
    const bool tested = text::lowered(m_providerTestStatus).startsWith(u"connected"_s);
    const bool voiceKeySaved = m_voiceAPIKeyStatus == u"Voice API key saved in Keychain"_s;
    const bool played = m_voiceTestStatus.contains(u"played"_s);

    assign(Field::voiceDiagnostics, m_voiceDiagnostics,
           QList<VoiceDiagnosticItem>{
               {u"microphone"_s, Layer::microphone, m_microphonePermissionDetail, m_microphonePermissionState},
               {u"stt"_s, Layer::speechToText, m_speechPermissionDetail, m_speechPermissionState},
               {u"model"_s, Layer::aiModel,
                tested ? u"Connected to "_s + m_providerConfig.providerName + u"."_s : m_providerTestStatus,
                tested ? State::ready : State::warning},
               {u"tts"_s, Layer::textToSpeech, systemVoice ? u"Using macOS system voice."_s : m_voiceAPIKeyStatus,
                systemVoice || voiceKeySaved ? State::ready : State::warning},
               {u"playback"_s, Layer::playback, m_voiceTestStatus,
                played || systemVoice ? State::ready : State::warning},
               {u"interruption"_s, Layer::interruption, u"Stop button and speech interruption are wired."_s,
                State::ready},
           });
}

} // namespace tavro
