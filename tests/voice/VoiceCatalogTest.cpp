/*
 * Pins down the voice provider catalog, the saving and loading of the voice configuration, and the
 * labels and comparison of the diagnostic rows. The catalog is fixed data looked up by id, with
 * the system voice as the answer for an unknown id. The settings store writes the configuration as
 * JSON under one defaults key and gives back the complete default when that value cannot be read.
 * Loading does not check the provider against the catalog, so an unknown id survives in the
 * settings and is resolved only at lookup.
 */
#include "services/VoiceProviderCatalog.h"
#include "services/VoiceSettingsStore.h"
#include "support/FakeSecretStore.h"
#include "support/MemoryDefaults.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using Status = VoiceProviderProfile::Status;

TEST(VoiceCatalog, RowsInOrderWithTheirDefaultsAndStatus)
{
    // The last two fields are the lengths of the model and voice lists. The contents of the longer
    // lists are compared separately after the loop.
    struct Row {
        QString id, name, baseURL, model, voice;
        Status status;
        qsizetype models, voices;
    };
    const Row expected[] = {
        {u"macos"_s, u"System Voice"_s, u""_s, u"system"_s, u"system-default"_s, Status::working, 1, 1},
        {u"elevenlabs"_s, u"ElevenLabs"_s, u"https://api.elevenlabs.io/v1"_s, u"eleven_multilingual_v2"_s,
         u"JBFqnCBsd6RMkjVDRZzb"_s, Status::working, 3, 3},
        {u"openai"_s, u"OpenAI TTS"_s, u"https://api.openai.com/v1"_s, u"gpt-4o-mini-tts"_s, u"alloy"_s,
         Status::working, 3, 11},
        {u"cartesia"_s, u"Cartesia"_s, u"https://api.cartesia.ai"_s, u"sonic-2"_s, u"paste-voice-id"_s,
         Status::planned, 2, 1},
        {u"playht"_s, u"PlayHT"_s, u"https://api.play.ht/api/v2"_s, u"PlayDialog"_s, u"paste-voice-id"_s,
         Status::planned, 3, 1},
        {u"azure"_s, u"Azure AI Speech"_s, u"https://REGION.tts.speech.microsoft.com"_s, u"neural"_s,
         u"en-US-JennyNeural"_s, Status::planned, 1, 3},
        {u"custom"_s, u"Custom / Local TTS"_s, u"http://127.0.0.1:8880/v1"_s, u"local-tts"_s, u"local-voice"_s,
         Status::planned, 1, 1},
    };
    const auto &rows = VoiceProviderCatalog::providers();
    // Has to stop the test on failure, because the loop runs over the catalog's rows and indexes
    // the expected table with the same number.
    ASSERT_EQ(rows.size(), 7);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const VoiceProviderProfile &row = rows[i];
        EXPECT_EQ(row.id, expected[i].id);
        EXPECT_EQ(row.name, expected[i].name);
        EXPECT_EQ(row.baseURL, expected[i].baseURL);
        EXPECT_EQ(row.defaultModel, expected[i].model);
        EXPECT_EQ(row.defaultVoice, expected[i].voice);
        EXPECT_EQ(row.status, expected[i].status);
        EXPECT_EQ(row.models.size(), expected[i].models);
        EXPECT_EQ(row.voices.size(), expected[i].voices);
        // The proposed model and voice are the first choices of their lists.
        EXPECT_EQ(row.models.value(0), row.defaultModel);
        // Taking value(0) of an empty list gives an empty string instead of reading out of range,
        // so a row without voices fails this comparison cleanly.
        EXPECT_EQ(row.voices.value(0), row.defaultVoice);
        EXPECT_FALSE(row.notes.isEmpty());
    }
    // Rows are addressed by position here, in the order checked above: 2 is openai, 4 is playht, 0
    // is macos and 6 is custom.
    EXPECT_EQ(rows[2].voices,
              (QStringList{u"alloy"_s, u"ash"_s, u"ballad"_s, u"coral"_s, u"echo"_s, u"fable"_s, u"nova"_s,
                           u"onyx"_s, u"sage"_s, u"shimmer"_s, u"verse"_s}));
    EXPECT_EQ(rows[4].models, (QStringList{u"PlayDialog"_s, u"Play3.0-mini"_s, u"PlayHT2.0"_s}));
    EXPECT_EQ(rows[0].notes, u"No API key required. Uses the built-in eSpeak NG speech synthesizer."_s);
    EXPECT_EQ(rows[6].notes,
              u"Planned provider for local gateways. Use System Voice, ElevenLabs, or OpenAI for working playback now."_s);
}

TEST(VoiceCatalog, LookupIsExactAndFallsBackToTheSystemVoice)
{
    // Neither case nor surrounding spaces are forgiven: "OPENAI" and " openai" both end at the
    // system voice. A caller that needs to know whether an id exists must therefore compare the id
    // of the row it gets back.
    const struct {
        QString id;
        QString found;
    } cases[] = {
        {u""_s, u"macos"_s},   {u"OPENAI"_s, u"macos"_s}, {u" openai"_s, u"macos"_s},
        {u"azure"_s, u"azure"_s}, {u"openai"_s, u"openai"_s}, {u"nothing"_s, u"macos"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VoiceProviderCatalog::provider(c.id).id, c.found) << c.id.toStdString();
}

TEST(VoiceCatalog, StatusTextsAndRowEquality)
{
    EXPECT_EQ(toText(Status::working), u"Working"_s);
    EXPECT_EQ(toText(Status::planned), u"Planned"_s);
    // Reading a status back needs the exact text, so the lower-case form gives no value although
    // "Working" is a valid label.
    EXPECT_EQ(enumFromText<Status>(u"working"), std::nullopt);
    // This is a copy, so removing a voice from it below leaves the catalog's own row untouched.
    VoiceProviderProfile row = VoiceProviderCatalog::provider(u"openai");
    EXPECT_EQ(row, VoiceProviderCatalog::provider(u"openai"));
    // Rows that compare equal must hash equally, or lookups in hashed containers would miss them.
    EXPECT_EQ(qHash(row), qHash(VoiceProviderCatalog::provider(u"openai")));
    // Only the voice list changes, which shows that equality looks into the lists and not just at
    // the id.
    row.voices.removeLast();
    EXPECT_NE(row, VoiceProviderCatalog::provider(u"openai"));
}

// Gives each test an empty in-memory defaults store and a keychain over fake secrets. The order of
// the members matters, since the keychain is built from the secrets and clock, and the settings
// store from the defaults and keychain.
class VoiceSettings : public testing::Test {
protected:
    test::MemoryDefaults defaults;
    test::FakeSecretStore secrets;
    ManualClock clock;
    KeychainService keychain{secrets, KeychainService::applicationService(), clock};
    VoiceSettingsStore store{defaults, keychain};

    // Writes raw bytes under the store's key without going through saveConfiguration(), so a test
    // can place content that saving would not produce.
    void plant(const char *json) { defaults.setData(u"voice-configuration"_s, QByteArray(json)); }
};

TEST_F(VoiceSettings, NamesAndDefault)
{
    EXPECT_EQ(store.apiKeyAccount(), u"voice-api-key"_s);
    EXPECT_EQ(store.defaultsKey(), u"voice-configuration"_s);
    // Compares addresses: the store must hand out the very keychain it was given, not a copy.
    EXPECT_EQ(&store.keychain(), &keychain);
    // Nothing has been saved at this point, so this is also the result for a missing entry.
    EXPECT_EQ(store.loadConfiguration(),
              (VoiceConfiguration{u"macos"_s, u"System Voice"_s, u"system"_s, u"system-default"_s, u""_s}));
}

TEST_F(VoiceSettings, SavesAsOneJsonObjectAndLoadsItBack)
{
    store.saveConfiguration(VoiceConfiguration::defaultConfiguration());
    EXPECT_EQ(store.loadConfiguration(), VoiceConfiguration::defaultConfiguration());

    const VoiceConfiguration chosen{u"elevenlabs"_s, u"ElevenLabs"_s, u"eleven_turbo_v2_5"_s, u"21m00Tcm4TlvDq8ikWAM"_s,
                                    u"https://api.elevenlabs.io/v1"_s};
    store.saveConfiguration(chosen);
    // Reads the entry directly from the defaults. A round trip alone would still pass if the field
    // names changed on both sides, and settings saved earlier would then no longer load.
    const auto stored = defaults.data(u"voice-configuration"_s);
    ASSERT_TRUE(stored.isPresent());
    const QJsonObject object = json::parseObject(stored.value).value();
    // QJsonObject returns its keys sorted, so this list is alphabetical and says nothing about the
    // order of writing.
    EXPECT_EQ(object.keys(),
              (QStringList{u"baseURL"_s, u"modelName"_s, u"providerID"_s, u"providerName"_s, u"voiceID"_s}));
    EXPECT_EQ(object.value(u"voiceID"_s).toString(), u"21m00Tcm4TlvDq8ikWAM"_s);
    EXPECT_EQ(store.loadConfiguration(), chosen);
}

TEST_F(VoiceSettings, UnreadableValuesGiveTheDefaultAsAWhole)
{
    // One bad field discards the good ones too. In the third entry "openai" and "nova" are
    // readable, yet the result is the system voice, so a provider is not combined with default
    // values that do not belong to it.
    const char *unreadable[] = {
        "not json",
        R"([1,2])",
        // no baseURL
        R"({"providerID":"openai","providerName":"OpenAI TTS","modelName":"tts-1","voiceID":"nova"})",
        // a value that is not text
        R"({"providerID":"openai","providerName":"OpenAI TTS","modelName":"tts-1","voiceID":7,"baseURL":""})",
        R"({"providerID":null,"providerName":"OpenAI TTS","modelName":"tts-1","voiceID":"nova","baseURL":""})",
    };
    for (const char *text : unreadable) {
        plant(text);
        EXPECT_EQ(store.loadConfiguration(), VoiceConfiguration::defaultConfiguration()) << text;
    }
    defaults.setText(u"voice-configuration"_s, u"{}"_s); // text, not data
    EXPECT_EQ(store.loadConfiguration(), VoiceConfiguration::defaultConfiguration());
}

TEST_F(VoiceSettings, UnknownProviderLoadsUnchangedAndExtraKeysAreIgnored)
{
    plant(R"({"providerID":"acme","providerName":"Acme","modelName":"m","voiceID":"v","baseURL":"x","extra":true})");
    const VoiceConfiguration loaded = store.loadConfiguration();
    // The provider and its name come back as stored, and the additional key does no harm. The
    // catalog lookup below falls back to macos without changing the loaded value.
    EXPECT_EQ(loaded, (VoiceConfiguration{u"acme"_s, u"Acme"_s, u"m"_s, u"v"_s, u"x"_s}));
    EXPECT_EQ(VoiceProviderCatalog::provider(loaded.providerID).id, u"macos"_s);
}

TEST_F(VoiceSettings, AStoredSystemVoiceLoadsUnderItsOwnNameAndKeepsItsChoices)
{
    // As an earlier build saved it.
    plant(R"({"providerID":"macos","providerName":"macOS System Voice","modelName":"system","voiceID":"en-gb","baseURL":""})");
    // For the system voice the stored name is replaced by the current one, while the voice "en-gb"
    // is kept. An unknown provider such as "acme" keeps its stored name instead.
    EXPECT_EQ(store.loadConfiguration(),
              (VoiceConfiguration{u"macos"_s, u"System Voice"_s, u"system"_s, u"en-gb"_s, u""_s}));
}

} // namespace

#include "models/VoiceDiagnosticItem.h"

namespace {

TEST(VoiceDiagnostics, LayersInOrderWithTheirLabels)
{
    const QStringList labels{u"Microphone"_s,     u"Speech to text"_s, u"AI model"_s,
                             u"Text to speech"_s, u"Playback"_s,       u"Interruption"_s};
    const auto layers = allCases<VoiceDiagnosticLayer>();
    // Both lists must have the same length before the loop, which indexes the labels by the
    // position of the layer. A new layer therefore needs a label added here at the matching place.
    ASSERT_EQ(qsizetype(layers.size()), labels.size());
    for (std::size_t i = 0; i < layers.size(); ++i)
        EXPECT_EQ(toText(layers[i]), labels[qsizetype(i)]);
    // Labels are matched with exact case: "Speech To Text" gives no value because of one capital
    // letter.
    EXPECT_EQ(enumFromText<VoiceDiagnosticLayer>(u"Microphone"), VoiceDiagnosticLayer::microphone);
    EXPECT_EQ(enumFromText<VoiceDiagnosticLayer>(u"microphone"), std::nullopt);
    EXPECT_EQ(enumFromText<VoiceDiagnosticLayer>(u"Speech To Text"), std::nullopt);
}

} // namespace

namespace {

TEST(VoiceDiagnostics, RowsCompareByAllFields)
{
    const VoiceDiagnosticItem row{u"stt"_s, VoiceDiagnosticItem::Layer::speechToText, u"Ready"_s,
                                  ReadinessItem::State::ready};
    VoiceDiagnosticItem other = row;
    EXPECT_EQ(row, other);
    // The two rows still share id, layer and text, so the state alone has to make them unequal.
    other.state = ReadinessItem::State::actionNeeded;
    EXPECT_NE(row, other);
}

} // namespace
