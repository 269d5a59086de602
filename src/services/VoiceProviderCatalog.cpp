/*
 * Holds the speech providers as fixed data and looks them up by id. Both public functions read one
 * shared table, which is built on the first call and never changed afterwards. A lookup always
 * yields a row, because an id that matches nothing gets the first one.
 */
#include "services/VoiceProviderCatalog.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

// The values are positional, so their order in a row matters. In each row the fourth and fifth
// strings, the model and the voice, are also the first entries of the two lists that follow; keep
// them in step when editing. The system voice comes first because the lookup falls back to that
// row, and it needs no API key.
QList<VoiceProviderProfile> makeProviders()
{
    using Status = VoiceProviderProfile::Status;
    return {
        {u"macos"_s, u"System Voice"_s, QString(), u"system"_s, u"system-default"_s, {u"system"_s},
         {u"system-default"_s}, u"No API key required. Uses the built-in eSpeak NG speech synthesizer."_s,
         Status::working},
        {u"elevenlabs"_s, u"ElevenLabs"_s, u"https://api.elevenlabs.io/v1"_s, u"eleven_multilingual_v2"_s,
         u"JBFqnCBsd6RMkjVDRZzb"_s, {u"eleven_multilingual_v2"_s, u"eleven_turbo_v2_5"_s, u"eleven_flash_v2_5"_s},
         {u"JBFqnCBsd6RMkjVDRZzb"_s, u"21m00Tcm4TlvDq8ikWAM"_s, u"EXAVITQu4vr4xnSDxMaL"_s},
         u"Working TTS integration. Paste an ElevenLabs API key and voice ID."_s, Status::working},
        {u"openai"_s, u"OpenAI TTS"_s, u"https://api.openai.com/v1"_s, u"gpt-4o-mini-tts"_s, u"alloy"_s,
         {u"gpt-4o-mini-tts"_s, u"tts-1"_s, u"tts-1-hd"_s},
         {u"alloy"_s, u"ash"_s, u"ballad"_s, u"coral"_s, u"echo"_s, u"fable"_s, u"nova"_s, u"onyx"_s, u"sage"_s,
          u"shimmer"_s, u"verse"_s},
         u"Working OpenAI speech endpoint integration."_s, Status::working},
        {u"cartesia"_s, u"Cartesia"_s, u"https://api.cartesia.ai"_s, u"sonic-2"_s, u"paste-voice-id"_s,
         {u"sonic-2"_s, u"sonic"_s}, {u"paste-voice-id"_s},
         u"Planned provider. API key settings are ready; playback wiring will be provider-specific."_s,
         Status::planned},
        {u"playht"_s, u"PlayHT"_s, u"https://api.play.ht/api/v2"_s, u"PlayDialog"_s, u"paste-voice-id"_s,
         {u"PlayDialog"_s, u"Play3.0-mini"_s, u"PlayHT2.0"_s}, {u"paste-voice-id"_s},
         u"Planned provider. Needs PlayHT-specific user ID/header handling before enabling playback."_s,
         Status::planned},
        {u"azure"_s, u"Azure AI Speech"_s, u"https://REGION.tts.speech.microsoft.com"_s, u"neural"_s,
         u"en-US-JennyNeural"_s, {u"neural"_s}, {u"en-US-JennyNeural"_s, u"en-US-GuyNeural"_s, u"en-US-AriaNeural"_s},
         u"Planned provider. Requires region-specific endpoint and Azure header handling."_s, Status::planned},
        {u"custom"_s, u"Custom / Local TTS"_s, u"http://127.0.0.1:8880/v1"_s, u"local-tts"_s, u"local-voice"_s,
         {u"local-tts"_s}, {u"local-voice"_s},
         u"Planned provider for local gateways. Use System Voice, ElevenLabs, or OpenAI for working playback now."_s,
         Status::planned},
    };
}

} // namespace

// The table is constant and lives until the program ends, so callers may keep references to it or
// to its rows.
const QList<VoiceProviderProfile> &VoiceProviderCatalog::providers()
{
    // A function-local static is initialised once, safely from any thread.
    static const QList<VoiceProviderProfile> table = makeProviders();
    return table;
}

// The comparison is case-sensitive: "openai" finds its row, while "OpenAI" gets the system voice.
// A caller that must tell a match from the fallback has to compare the id of the returned row with
// its own.
const VoiceProviderProfile &VoiceProviderCatalog::provider(QStringView id)
{
    const QList<VoiceProviderProfile> &table = providers();
    for (const VoiceProviderProfile &row : table) {
        if (row.id == id)
            return row;
    }
    // Needs at least one row in the table, which the fixed list provides.
    return table.front();
}

} // namespace tavro
