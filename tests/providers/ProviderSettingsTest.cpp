/*
 * Checks the built-in table of providers and the saving and loading of the chosen provider
 * configuration. The catalog tests walk every row for consistency, then try look-ups by id and by
 * name with their different fallbacks. The settings tests run ProviderSettingsStore over in-memory
 * defaults, writing raw bytes under its key to see what a load accepts and when it returns the
 * default configuration.
 */
#include "services/ProviderCatalog.h"
#include "services/ProviderSettingsStore.h"

#include "core/TextUtils.h"
#include "support/FakeSecretStore.h"
#include "support/MemoryDefaults.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(ProviderCatalog, RowsAreWellFormed)
{
    const auto &rows = ProviderCatalog::providers();
    // Stops the test on a wrong count, since fixed row positions are used further down.
    ASSERT_EQ(rows.size(), 13);
    // A set drops duplicates, so its final size equals the row count only if every id is unique.
    QSet<QString> ids;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ProviderProfile &row = rows[i];
        ids.insert(row.id);
        // Each address must already be in normalized form: it has to parse and come back as the
        // same string.
        const auto base = text::normalizedBaseAddress(row.baseURL);
        ASSERT_TRUE(base) << row.id.toStdString();
        EXPECT_EQ(base->toString(), row.baseURL) << "no trailing slash, nothing to normalize";
        // Only the custom row, which points at the local machine, may use plain http.
        EXPECT_EQ(base->scheme(), row.id == u"custom"_s ? u"http"_s : u"https"_s);
        // The check below depends on a list with entries. indexOf gives -1 for a default that is
        // not listed, so that check also catches a default missing from its own list.
        ASSERT_FALSE(row.fallbackModels.isEmpty());
        // Every default is the first fallback model, except NVIDIA's, which is its sixth.
        EXPECT_EQ(row.fallbackModels.indexOf(row.defaultModel), row.id == u"nvidia"_s ? 5 : 0) << row.id.toStdString();
        EXPECT_FALSE(row.notes.isEmpty());
    }
    EXPECT_EQ(ids.size(), 13);
    EXPECT_EQ(rows[1].fallbackModels.size(), 28);
    EXPECT_EQ(rows.first().id, u"openai"_s);
    EXPECT_EQ(rows.last().id, u"custom"_s);
    EXPECT_EQ(rows.last().baseURL, u"http://localhost:1234/v1"_s);
    EXPECT_EQ(rows[5].baseURL, u"https://api.deepseek.com"_s);
}

TEST(ProviderCatalog, LookUpsMatchAndFallBack)
{
    // Look-up by id is exact and falls back to openai, while look-up by name ignores case but
    // needs the whole name and falls back to custom. A name typed by the user therefore never
    // turns into a known provider by accident.
    EXPECT_EQ(ProviderCatalog::provider(u"groq"_s).name, u"Groq"_s);
    EXPECT_EQ(ProviderCatalog::provider(u"OpenAI"_s).id, u"openai"_s); // by fallback
    EXPECT_EQ(ProviderCatalog::provider(u"nothing"_s).id, u"openai"_s);
    EXPECT_EQ(ProviderCatalog::provider(std::nullopt).id, u"openai"_s);
    EXPECT_EQ(ProviderCatalog::providerMatchingName(u"openai"_s).id, u"openai"_s); // by match
    EXPECT_EQ(ProviderCatalog::providerMatchingName(u"nvidia nim"_s).id, u"nvidia"_s);
    EXPECT_EQ(ProviderCatalog::providerMatchingName(u"NVIDIA"_s).id, u"custom"_s); // no prefix match
    EXPECT_EQ(ProviderCatalog::providerMatchingName(u"My server"_s).id, u"custom"_s);
}

// Members are declared in the order they depend on each other: the keychain needs the secrets and
// the clock, and the settings store needs the defaults and the keychain.
struct Store {
    test::MemoryDefaults defaults;
    test::FakeSecretStore secrets;
    ManualClock clock;
    KeychainService keychain{secrets, KeychainService::applicationService(), clock};
    ProviderSettingsStore store{defaults, keychain};
};

TEST(ProviderSettingsStore, NothingOrSomethingUnreadableGivesTheDefault)
{
    const ProviderConfiguration nvidia = ProviderConfiguration::defaultConfiguration();
    const ProviderProfile &row = ProviderCatalog::provider(u"nvidia"_s);
    EXPECT_EQ(nvidia, (ProviderConfiguration{row.id, row.name, row.defaultModel, row.baseURL}));

    // In turn: not JSON, an array instead of an object, modelName missing, modelName a number,
    // providerID a number. The fourth has no providerID, which is allowed, so its modelName is
    // what fails. One bad field rejects the whole configuration; nothing is merged with the
    // default.
    const QByteArray unreadable[] = {
        "not json",
        "[]",
        R"({"providerID":"openai","providerName":"OpenAI","baseURL":"https://api.openai.com/v1"})",
        R"({"providerName":"OpenAI","modelName":5,"baseURL":"x"})",
        R"({"providerID":7,"providerName":"OpenAI","modelName":"m","baseURL":"x"})",
    };
    for (const QByteArray &bytes : unreadable) {
        Store s;
        s.defaults.setData(u"provider-configuration"_s, bytes);
        EXPECT_EQ(s.store.loadConfiguration(), nvidia) << bytes.constData();
        // Loading must not write: the unreadable bytes stay in place until something is saved.
        EXPECT_EQ(s.defaults.data(u"provider-configuration"_s).value, bytes) << "left as it is";
    }
    Store s;
    EXPECT_EQ(s.store.loadConfiguration(), nvidia);
    s.defaults.setText(u"provider-configuration"_s, u"{}"_s); // text, not data
    EXPECT_EQ(s.store.loadConfiguration(), nvidia);
}

TEST(ProviderSettingsStore, SavesAndLoadsWithOrWithoutAnId)
{
    Store s;
    EXPECT_EQ(s.store.apiKeyAccount(), u"provider-api-key"_s);
    EXPECT_EQ(s.store.defaultsKey(), u"provider-configuration"_s);

    // The address has spaces and a trailing slash on purpose: it must come back exactly as
    // entered, since saving does not normalize it.
    const ProviderConfiguration named{std::nullopt, u"my gateway"_s, u"m-1"_s, u" http://localhost:8080/v1/ "_s};
    s.store.saveConfiguration(named);
    const QByteArray stored = s.defaults.data(u"provider-configuration"_s).value;
    // A missing id is left out of the JSON and not written as null, though loading accepts both.
    EXPECT_FALSE(stored.contains("providerID"));
    EXPECT_FALSE(stored.contains('\n'));
    EXPECT_EQ(s.store.loadConfiguration(), named);

    const ProviderConfiguration groq{u"groq"_s, u"Groq"_s, u"llama-3.1-8b-instant"_s, u"https://api.groq.com/openai/v1"_s};
    // Saves under the same key, so the configuration with an id replaces the one without.
    s.store.saveConfiguration(groq);
    EXPECT_EQ(s.store.loadConfiguration(), groq);

    // Any key order, null for the id, other keys ignored.
    s.defaults.setData(u"provider-configuration"_s,
                       R"({"baseURL":"b","extra":1,"modelName":"m","providerID":null,"providerName":"OPENAI"})");
    // The base address "b" is no valid URL and still loads: only the types of the fields are
    // checked here.
    const ProviderConfiguration loaded = s.store.loadConfiguration();
    EXPECT_EQ(loaded, (ProviderConfiguration{std::nullopt, u"OPENAI"_s, u"m"_s, u"b"_s}));
    // Without an id the saved name still leads to its catalog row, because "OPENAI" matches
    // "OpenAI" when case is ignored.
    EXPECT_EQ(ProviderCatalog::providerMatchingName(loaded.providerName).id, u"openai"_s);
}

} // namespace
