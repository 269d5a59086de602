/*
 * Handles the settings of the chat provider and the voice provider, with their keys, model lists
 * and tests, and also the safety mode and login startup. Choosing a provider changes only the
 * values in memory; the save methods write them to the stores. Keys are asked for by base address,
 * so a key saved for one provider is not taken for another's. Work that touches the model again
 * after waiting for the keyring or the network first tests a guard taken before the wait, as the
 * model may be gone by then. Results reach the rest of the program through assign and the status
 * texts.
 */
#include "AppModel.h"

#include "core/MainThread.h"
#include "core/TextUtils.h"
#include "services/DefaultsListStore.h"
#include "services/KeyOrigin.h"
#include "services/KeychainService.h"
#include "services/LaunchAtLoginService.h"
#include "services/ModelDiscoveryService.h"
#include "services/ProviderCatalog.h"
#include "services/ProviderSettingsStore.h"
#include "services/SafetyModeStore.h"
#include "services/SpeechOutputService.h"
#include "services/VoiceProviderCatalog.h"
#include "services/VoiceSettingsStore.h"
#include "models/KeyStatusTexts.h"
#include "models/ProviderTestResult.h"

#include <QCollator>
#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {
Q_LOGGING_CATEGORY(lcSettings, "tavro.model.settings")

const QString kNoKeySaved = u"No API key saved"_s;
const QString kNoVoiceKeySaved = u"No voice API key saved"_s;
const QString kVoiceTestSentence = u"Hi, I am Tavro Agent. This is the selected voice."_s;

// Turns a keyring result into a key or nothing, for callers that do not need the reason. A missing
// item is an ordinary state and is not logged; other failures leave a warning with the account and
// the message.
std::optional<QString> keyOrNone(const std::expected<QString, KeychainError> &key, const QString &account)
{
    if (key)
        return *key;
    // Here a key does exist but is not used, so the warning differs from that of a failed read.
    if (key.error().kind == KeychainError::Kind::originUnknown)
        qCWarning(lcSettings) << "The keyring item" << account << "is not used:" << key.error().message();
    else if (key.error().kind != KeychainError::Kind::missingItem)
        qCWarning(lcSettings) << "Could not read the keyring item" << account << ":" << key.error().message();
    return std::nullopt;
}

// A key status: `saved`, `missing` when there is none or it cannot be used, `originUnknown`
// for a key that is not sent, or what the keyring's failure says to do.
QString keyStatusOf(const std::expected<QString, KeychainError> &key, const QString &account, const QString &saved,
                    const QString &missing, const QString &originUnknown)
{
    // This call also logs the failure. Past this point `key` is known to hold an error, which is
    // what makes the key.error() calls below valid.
    if (keyOrNone(key, account))
        return saved;
    // Only this kind shows its own message to the user.
    if (key.error().kind == KeychainError::Kind::unexpectedStatus)
        return key.error().message();
    if (key.error().kind == KeychainError::Kind::originUnknown)
        return originUnknown;
    // Reached for a missing item and for every kind not picked out above.
    return missing;
}

using Caller = KeychainService::Caller;

// The name the test results are stored under; with a different one, results already stored would
// no longer be found.
const QString kProviderTestsKey = u"tavro-agent-provider-tests-v1"_s;
// New results go in front, so a 17th pushes out the last one.
constexpr qsizetype kKeptProviderTests = 16;
const QString kNotTested = u"Provider not tested yet."_s;

// These names go into the refusal text, so that it says which field is meant.
const QString kProviderKeyField = u"API key"_s;
const QString kVoiceKeyField = u"Voice API key"_s;

// The field's text when it holds more than white space.
std::optional<QString> fieldKey(const std::optional<QString> &field)
{
    if (!field)
        return std::nullopt;
    // A field holding "  " counts as no key, so the caller falls back to the saved one; " abc "
    // gives "abc".
    const QString trimmedKey = text::trimmed(*field);
    if (trimmedKey.isEmpty())
        return std::nullopt;
    return trimmedKey;
}

} // namespace

// Trims first, so a line break at the end of a pasted key does not matter: "abc" with a break
// after it passes, while a break between "ab" and "c" is refused.
bool AppModel::refusesSecretField(const QString &typed)
{
    return holdsLineBreakOrNul(text::trimmed(typed));
}

// Cleans a list of names for display: blank names and exact repeats go, then the rest is sorted
// without regard to case. The list "b", "A", " ", "b" becomes "A", "b". Names that differ only in
// case are both kept. Voice ids pass through here too.
QStringList AppModel::normalizedModels(const QStringList &models)
{
    QStringList result;
    for (const QString &name : models) {
        // A kept name stays as it was written, blanks included.
        if (!text::trimmed(name).isEmpty() && !result.contains(name))
            result.append(name);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort is stable, so names that compare as equal keep the order they came in.
    std::ranges::stable_sort(result, [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return result;
}

// Passes the keyring's failure on, so that a status can tell a missing key from one of unknown
// origin. The address is taken by value because it has to last across the wait.
QCoro::Task<std::expected<QString, KeychainError>> AppModel::providerKey(QString baseURL, Caller caller)
{
    auto key = co_await m_settingsStore.apiKey().keyFor(baseURL, caller);
    co_return key;
}

QCoro::Task<std::expected<QString, KeychainError>> AppModel::voiceKey(QString baseURL, Caller caller)
{
    auto key = co_await m_voiceSettingsStore.apiKey().keyFor(baseURL, caller);
    co_return key;
}

// For callers that only want a key to send: each failure becomes an empty result, logged by
// keyOrNone where it is worth a warning.
QCoro::Task<std::optional<QString>> AppModel::savedProviderKey(QString baseURL, Caller caller)
{
    // Read before the wait, so nothing of the model is touched afterwards and no guard is needed.
    const QString account = m_settingsStore.apiKeyAccount();
    const auto key = co_await providerKey(baseURL, caller);
    co_return keyOrNone(key, account);
}

// The voice counterpart of savedProviderKey, with the account again read ahead of the wait.
QCoro::Task<std::optional<QString>> AppModel::savedVoiceKey(QString baseURL, Caller caller)
{
    const QString account = m_voiceSettingsStore.apiKeyAccount();
    const auto key = co_await voiceKey(baseURL, caller);
    co_return keyOrNone(key, account);
}

// Shows the kept result for the present configuration. Only passed tests are kept, so a
// configuration that failed last time, or was not tested, reads as not tested. Call it after
// changing m_providerConfig, or the text still speaks of the old one.
void AppModel::showProviderTestStatus()
{
    // A test running now reports for the configuration it took.
    if (m_isTestingProvider)
        return;
    const QList<ProviderTestResult> kept =
        DefaultsListStore<ProviderTestResult>(m_platform.defaults, kProviderTestsKey).load();
    const auto found =
        std::ranges::find_if(kept, [&](const ProviderTestResult &r) { return r.isFor(m_providerConfig); });
    assign(Field::providerTestStatus, m_providerTestStatus, found != kept.end() ? found->status : kNotTested);
}

// Replaces what is known about one configuration. The old result goes in either case and a new one
// is added only for a pass, so a failed test wipes out an earlier success.
void AppModel::rememberProviderTest(const ProviderConfiguration &tested, const std::optional<QString> &passedStatus)
{
    DefaultsListStore<ProviderTestResult> store(m_platform.defaults, kProviderTestsKey);
    QList<ProviderTestResult> kept = store.load();
    kept.removeIf([&](const ProviderTestResult &r) { return r.isFor(tested); });
    if (passedStatus)
        kept.prepend(ProviderTestResult::make(tested, *passedStatus, m_platform.clock.now()));
    if (kept.size() > kKeptProviderTests)
        kept.resize(kKeptProviderTests);
    store.save(kept);
}

void AppModel::noticeUnreadableSettings()
{
    if (m_platform.defaults.isReadable())
        return;
    qCWarning(lcSettings) << "The stored settings could not be read; asking before every action.";
    // The file was set aside and the next start reads a new one: it holds the strict mode
    // until the user chooses, so a restart does not fall back to the default.
    saveSafetyMode(m_platform.defaults, SafetyMode::askBeforeActions);
    appendNotice(u"I could not read your saved settings, so I will ask before every action until you choose a "
                 "safety mode on the Safety tab."_s);
}

// Fetches the model names with the key from the field or, without one, the saved key. The error is
// a text ready to be shown. It is empty when the model went away, so callers must test their own
// guard before they use it.
QCoro::Task<std::expected<QStringList, QString>> AppModel::listModels(std::optional<QString> fromField,
                                                                      QString baseURL)
{
    const JobGuard alive = guard();
    std::optional<QString> key = fieldKey(fromField);
    // Refused before any request is made; the saved key does not step in for a bad typed one.
    if (key && refusesSecretField(*key))
        co_return std::unexpected(secretFieldRefusal(kProviderKeyField, u"key"_s));
    if (!key) {
        key = co_await savedProviderKey(baseURL, Caller::user);
        if (!alive)
            co_return std::unexpected(QString());
    }
    // Nothing cancels this token, so the request runs to its end; the callers find out through
    // their guards whether the result is still wanted.
    const CancelToken uncancelled;
    const auto models = co_await m_modelDiscovery.fetchModels(baseURL, key, uncancelled);
    if (!models) {
        // The message may repeat the key that was sent, so the key is taken out before the text
        // reaches the screen or the log.
        const QString error = http::redacted(models.error().message(), key.value_or(QString()));
        co_return std::unexpected(error);
    }
    const QStringList names = *models;
    co_return names;
}

QCoro::Task<QString> AppModel::providerKeyStatus(QString baseURL)
{
    const QString account = m_settingsStore.apiKeyAccount();
    // Read as a background caller, since the key is only reported on here. The paths that go on to
    // send a key read it as the user.
    const auto key = co_await providerKey(baseURL, Caller::background);
    co_return keyStatusOf(key, account, kProviderKeySavedStatus, kNoKeySaved, kProviderKeyOriginUnknownStatus);
}

QCoro::Task<QString> AppModel::voiceKeyStatus(QString baseURL)
{
    const QString account = m_voiceSettingsStore.apiKeyAccount();
    const auto key = co_await voiceKey(baseURL, Caller::background);
    co_return keyStatusOf(key, account, kVoiceKeySavedStatus, kNoVoiceKeySaved, kVoiceKeyOriginUnknownStatus);
}

// Reads the status for the address in use when it starts. It can run on by itself, as
// applyProviderSelection starts it without waiting.
QCoro::Task<void> AppModel::updateProviderKeyStatus()
{
    const JobGuard alive = guard();
    const QString baseURL = m_providerConfig.baseURL;
    const QString status = co_await providerKeyStatus(baseURL);
    // If the address changed during the wait, the answer is about the earlier provider and is
    // dropped.
    if (!alive || m_providerConfig.baseURL != baseURL)
        co_return;
    assign(Field::apiKeyStatus, m_apiKeyStatus, status);
}

QCoro::Task<void> AppModel::updateVoiceKeyStatus()
{
    const JobGuard alive = guard();
    const QString baseURL = m_voiceConfig.baseURL;
    const QString status = co_await voiceKeyStatus(baseURL);
    // The system voice is checked apart from the address, because it uses no key and a late answer
    // would replace its own status.
    if (!alive || m_voiceConfig.baseURL != baseURL || m_voiceConfig.providerID == kSystemVoiceProviderID)
        co_return;
    assign(Field::voiceAPIKeyStatus, m_voiceAPIKeyStatus, status);
}

// Checks the key, then stores the configuration, then the key. An empty key field means that the
// saved key is kept, not that it is deleted.
QCoro::Task<void> AppModel::saveProviderSettings(ProviderConfiguration config, QString apiKey)
{
    const JobGuard alive = guard();
    // Saved as it is sent: trimmed of the blanks and the line break a paste brings along.
    const QString key = text::trimmed(apiKey);
    if (refusesSecretField(key)) {
        // Nothing of this Save is stored; the key in the keyring stays as it was. The key's
        // status says why, whole, where the user looks after Save.
        const QString refusal = secretFieldRefusal(kProviderKeyField, u"key"_s);
        assign(Field::apiKeyStatus, m_apiKeyStatus, u"Could not save API key: "_s + refusal);
        appendAssistant(u"I could not save the API key: "_s + refusal, true);
        refreshAgentTools();
        refreshVoiceDiagnostics();
        co_return;
    }
    // Compared before the assignment below, after which the two would be equal.
    const bool changed = config != m_providerConfig;
    assign(Field::providerConfig, m_providerConfig, config);
    // Stored before the keyring is asked, so the new configuration stays even when saving the key
    // fails.
    m_settingsStore.saveConfiguration(config);
    if (changed)
        showProviderTestStatus();

    if (!key.isEmpty()) {
        // The key is saved together with its address, which later decides whether it belongs to
        // the chosen provider.
        const auto saved = co_await m_settingsStore.apiKey().save(key, config.baseURL);
        if (!alive)
            co_return;
        if (saved) {
            assign(Field::apiKeyStatus, m_apiKeyStatus, kProviderKeySavedStatus);
            appendLog(u"Provider settings saved with an API key in the keyring."_s);
        } else {
            assign(Field::apiKeyStatus, m_apiKeyStatus, u"Could not save API key"_s);
            appendAssistant(u"I could not save the API key: "_s + saved.error().message(), true);
        }
    } else {
        appendLog(u"Provider settings saved without changing API key."_s);
        // The kept key may belong to another address than the one just saved.
        const std::optional<QString> &origin = m_settingsStore.apiKey().knownOrigin();
        // A key known to be for another address counts as none, with no need to ask the keyring. A
        // key that fits and is already shown as saved needs no change. In the other cases the
        // keyring is read. `origin` refers into the store, so it is not used again after that
        // wait.
        if (origin && !keyBelongsTo(*origin, config.baseURL)) {
            assign(Field::apiKeyStatus, m_apiKeyStatus, kNoKeySaved);
        } else if (!origin || m_apiKeyStatus != kProviderKeySavedStatus) {
            const QString status = co_await providerKeyStatus(config.baseURL);
            if (!alive)
                co_return;
            assign(Field::apiKeyStatus, m_apiKeyStatus, status);
        }
    }
    // Comes last, when the key's status has its final text, and is reached whether or not the key
    // could be saved.
    refreshAgentTools();
    refreshVoiceDiagnostics();
}

// Fills in the defaults of the chosen provider in memory only; the stored configuration stays
// until saveProviderSettings.
void AppModel::applyProviderSelection(const ProviderProfile &profile)
{
    assign(Field::providerConfig, m_providerConfig,
           ProviderConfiguration{profile.id, profile.name, profile.defaultModel, profile.baseURL});
    // These are the names listed in the profile, shown until refreshModels puts a fetched list in
    // their place.
    assign(Field::availableModels, m_availableModels, normalizedModels(profile.fallbackModels));
    assign(Field::modelRefreshStatus, m_modelRefreshStatus, profile.notes);
    showProviderTestStatus();
    // The saved key is this provider's only when it was saved for its address.
    const std::optional<QString> &origin = m_settingsStore.apiKey().knownOrigin();
    // The same three cases as in saveProviderSettings, except that this method does not wait for
    // the keyring. The read goes on after it returns, and updateProviderKeyStatus drops the answer
    // if the address changes meanwhile.
    if (origin && !keyBelongsTo(*origin, profile.baseURL)) {
        assign(Field::apiKeyStatus, m_apiKeyStatus, kNoKeySaved);
    } else if (!origin || m_apiKeyStatus != kProviderKeySavedStatus) {
        // Until the keyring tells, the status of the provider before is not this one's.
        if (!origin)
            assign(Field::apiKeyStatus, m_apiKeyStatus, kCheckingKeyringStatus);
        (void)updateProviderKeyStatus();
    }
    refreshAgentTools();
    refreshVoiceDiagnostics();
}

// Tests the provider by listing its models: a list that arrives counts as connected, even an empty
// one. Only one test runs at a time, and a second call returns at once.
QCoro::Task<void> AppModel::testProviderConnection(std::optional<QString> apiKeyFromField)
{
    if (m_isTestingProvider)
        co_return;
    const JobGuard alive = guard();
    // While this is set, showProviderTestStatus leaves the status alone, so choosing another
    // provider does not overwrite the "Testing" text.
    assign(Field::isTestingProvider, m_isTestingProvider, true);
    assign(Field::providerTestStatus, m_providerTestStatus, u"Testing "_s + m_providerConfig.providerName + u"..."_s);
    // A copy, because the user can change m_providerConfig while the request is under way.
    const ProviderConfiguration config = m_providerConfig;

    const auto models = co_await listModels(apiKeyFromField, config.baseURL);
    if (!alive)
        co_return;

    // The outcome belongs to the configuration tested; one changed meanwhile shows its own.
    const bool stillTested = m_providerConfig == config;
    if (models) {
        const QString status = u"Connected. Found "_s + QString::number(models->size()) + u" models."_s;
        rememberProviderTest(config, status);
        // Has to be cleared before showProviderTestStatus is called below, which does nothing
        // while a test is running.
        assign(Field::isTestingProvider, m_isTestingProvider, false);
        if (stillTested)
            assign(Field::providerTestStatus, m_providerTestStatus, status);
        else
            showProviderTestStatus();
        refreshAgentTools();
        refreshVoiceDiagnostics();
        appendLog(u"Provider test succeeded for "_s + config.providerName + u"."_s);
    } else {
        const QString &error = models.error();
        // Removes an earlier pass for this configuration, so it is not shown again once the
        // provider has stopped answering.
        rememberProviderTest(config, std::nullopt);
        assign(Field::isTestingProvider, m_isTestingProvider, false);
        if (stillTested)
            assign(Field::providerTestStatus, m_providerTestStatus, u"Connection failed: "_s + error);
        else
            showProviderTestStatus();
        refreshVoiceDiagnostics();
        appendLog(u"Provider test failed for "_s + config.providerName + u": "_s + error);
    }
}

// Loads the provider's current model names into the list the user picks from. As with the test, a
// second call during a refresh returns at once.
QCoro::Task<void> AppModel::refreshModels(std::optional<QString> apiKeyFromField)
{
    if (m_isRefreshingModels)
        co_return;
    const JobGuard alive = guard();
    assign(Field::isRefreshingModels, m_isRefreshingModels, true);
    assign(Field::modelRefreshStatus, m_modelRefreshStatus,
           u"Refreshing models from "_s + m_providerConfig.providerName + u"..."_s);
    const ProviderConfiguration config = m_providerConfig;

    const auto models = co_await listModels(apiKeyFromField, config.baseURL);
    if (!alive)
        co_return;

    if (models) {
        // Cleaned and sorted first, so the number reported below can be smaller than what the
        // provider sent.
        const QStringList names = normalizedModels(*models);
        assign(Field::availableModels, m_availableModels, names);
        // The name is compared exactly. With "m" chosen and "a" and "b" loaded, the choice becomes
        // "a", the first in sorted order. An empty list leaves the choice as it is.
        if (!names.isEmpty() && !names.contains(m_providerConfig.modelName)) {
            // In memory only; the stored configuration changes at the next save.
            ProviderConfiguration updated = m_providerConfig;
            updated.modelName = names.first();
            assign(Field::providerConfig, m_providerConfig, std::move(updated));
            // Test results belong to a whole configuration, so a new model name needs its own
            // lookup.
            showProviderTestStatus();
            refreshVoiceDiagnostics();
        }
        const QString count = QString::number(names.size());
        assign(Field::modelRefreshStatus, m_modelRefreshStatus,
               u"Loaded "_s + count + u" models from "_s + config.providerName + u"."_s);
        assign(Field::isRefreshingModels, m_isRefreshingModels, false);
        appendLog(u"Refreshed "_s + count + u" models for "_s + config.providerName + u"."_s);
    } else {
        const QString &error = models.error();
        // The model in use when the refresh began is added to the catalog's fallback names, so it
        // can still be picked when the catalog does not list it. Sorting then decides its place.
        assign(Field::availableModels, m_availableModels,
               normalizedModels(QStringList{config.modelName} +
                                ProviderCatalog::provider(config.providerID).fallbackModels));
        assign(Field::modelRefreshStatus, m_modelRefreshStatus,
               u"Could not refresh live models: "_s + text::asSentence(error) + u" Showing saved fallback models."_s);
        assign(Field::isRefreshingModels, m_isRefreshingModels, false);
        appendLog(u"Model refresh failed for "_s + config.providerName + u": "_s + error);
    }
}

// Like applyProviderSelection, this changes only the values in memory; saveVoiceSettings stores
// them.
void AppModel::applyVoiceProviderSelection(const VoiceProviderProfile &profile)
{
    assign(Field::voiceConfig, m_voiceConfig,
           VoiceConfiguration{profile.id, profile.name, profile.defaultModel, profile.defaultVoice, profile.baseURL});
    assign(Field::availableVoiceModels, m_availableVoiceModels, normalizedModels(profile.models));
    const bool systemVoice = profile.id == kSystemVoiceProviderID;
    // System voices are asked for from the speech output, as they depend on the computer; other
    // providers bring their list in the profile.
    assign(Field::availableVoiceIDs, m_availableVoiceIDs,
           normalizedModels(systemVoice ? m_speechOutput.availableMacVoiceIDs() : profile.voices));
    assign(Field::voiceTestStatus, m_voiceTestStatus, profile.notes);
    // The system voice needs no key, so the key's status is not looked up.
    if (systemVoice)
        return;
    // The saved voice key is this provider's only when it was saved for its address.
    const std::optional<QString> &origin = m_voiceSettingsStore.apiKey().knownOrigin();
    // Decided as for the chat provider: another address means no key, a fitting key already shown
    // as saved is left alone, and otherwise the keyring is read without waiting here.
    if (origin && !keyBelongsTo(*origin, profile.baseURL)) {
        assign(Field::voiceAPIKeyStatus, m_voiceAPIKeyStatus, kNoVoiceKeySaved);
    } else if (!origin || m_voiceAPIKeyStatus != kVoiceKeySavedStatus) {
        if (!origin)
            assign(Field::voiceAPIKeyStatus, m_voiceAPIKeyStatus, kCheckingKeyringStatus);
        (void)updateVoiceKeyStatus();
    }
}

// Checks the key, then stores the configuration, then takes one of three ways: the system voice, a
// new key, or the key already saved.
QCoro::Task<void> AppModel::saveVoiceSettings(VoiceConfiguration config, QString apiKey)
{
    const JobGuard alive = guard();
    const bool systemVoice = config.providerID == kSystemVoiceProviderID;
    const QString key = text::trimmed(apiKey);
    // With the system voice the key field is neither checked nor saved, so odd text left in it
    // does not block the Save.
    if (!systemVoice && refusesSecretField(key)) {
        // Nothing of this Save is stored; the key in the keyring stays as it was.
        const QString refusal = secretFieldRefusal(kVoiceKeyField, u"key"_s);
        assign(Field::voiceAPIKeyStatus, m_voiceAPIKeyStatus, u"Could not save voice API key: "_s + refusal);
        appendAssistant(u"I could not save the voice API key: "_s + refusal, false);
        refreshVoiceDiagnostics();
        co_return;
    }
    assign(Field::voiceConfig, m_voiceConfig, config);
    m_voiceSettingsStore.saveConfiguration(config);

    const VoiceProviderProfile &profile = VoiceProviderCatalog::provider(config.providerID);
    // The chosen model is added in case the profile does not list it; normalizedModels removes the
    // repeat when it does. With "x" chosen and "y", "x" in the profile, the list is "x", "y".
    assign(Field::availableVoiceModels, m_availableVoiceModels,
           normalizedModels(QStringList{config.modelName} + profile.models));
    assign(Field::availableVoiceIDs, m_availableVoiceIDs,
           normalizedModels(QStringList{config.voiceID} +
                            (systemVoice ? m_speechOutput.availableMacVoiceIDs() : profile.voices)));

    if (systemVoice) {
        assign(Field::voiceAPIKeyStatus, m_voiceAPIKeyStatus, u"Using system voice"_s);
        assign(Field::voiceTestStatus, m_voiceTestStatus, u"System voice selected."_s);
        appendLog(u"Voice provider set to System Voice."_s);
    } else if (!key.isEmpty()) {
        const auto saved = co_await m_voiceSettingsStore.apiKey().save(key, config.baseURL);
        if (!alive)
            co_return;
        // The configuration was stored above and stays; only the key is missing.
        if (!saved) {
            assign(Field::voiceAPIKeyStatus, m_voiceAPIKeyStatus, u"Could not save voice API key"_s);
            appendAssistant(u"I could not save the voice API key: "_s + saved.error().message(), false);
            refreshVoiceDiagnostics();
            co_return;
        }
        assign(Field::voiceAPIKeyStatus, m_voiceAPIKeyStatus, kVoiceKeySavedStatus);
        appendLog(u"Voice provider settings saved with an API key in the keyring."_s);
    } else {
        // No new key was typed, so the status is read again for the address just saved.
        const QString status = co_await voiceKeyStatus(config.baseURL);
        if (!alive)
            co_return;
        assign(Field::voiceAPIKeyStatus, m_voiceAPIKeyStatus, status);
        appendLog(u"Voice provider settings saved without changing API key."_s);
    }
    refreshVoiceDiagnostics();
}

// Speaks a fixed sentence with the current voice settings, saved or not. The result arrives later
// through two callbacks: one reports a fallback, the other the end of the speech.
QCoro::Task<void> AppModel::testVoice(std::optional<QString> apiKeyFromField)
{
    const JobGuard alive = guard();
    std::optional<QString> key = fieldKey(apiKeyFromField);
    // The system voice does not need the key, so a bad one in the field does not stop its test.
    if (key && refusesSecretField(*key) && m_voiceConfig.providerID != kSystemVoiceProviderID) {
        assign(Field::voiceTestStatus, m_voiceTestStatus, secretFieldRefusal(kVoiceKeyField, u"key"_s));
        refreshVoiceDiagnostics();
        co_return;
    }
    if (!key) {
        const QString baseURL = m_voiceConfig.baseURL;
        key = co_await savedVoiceKey(baseURL, Caller::user);
        if (!alive)
            co_return;
    }
    // The completion below recognises this text by its first word, so the two must be changed
    // together.
    assign(Field::voiceTestStatus, m_voiceTestStatus, u"Testing "_s + m_voiceConfig.providerName + u"..."_s);
    // The number names this speech session and is handed back to finishSpeechSession when the
    // speech ends.
    const quint64 generation = beginSpeechSession(kVoiceTestSentence, u"Testing selected voice."_s);

    // The callbacks can come after the model is gone. A QPointer turns null when its object is
    // destroyed, which a plain `this` would not show.
    const QPointer<AppModel> self(this);
    const SpeechFallbackHandler onFallback = [self, key](const QString &message) {
        if (!self)
            return;
        // The fallback message may contain the key, so the key is taken out before the text is
        // shown and logged.
        const QString shown = http::redacted(message, key.value_or(QString()));
        self->assign(Field::voiceTestStatus, self->m_voiceTestStatus, shown);
        self->refreshVoiceDiagnostics();
        self->appendLog(u"Voice test fallback: "_s + shown);
    };
    const SpeechCompletionHandler completion = [self, generation] {
        // Moves the rest to the main thread. The pointer is tested only inside, because the model
        // can still go away between the posting and the run.
        postToMainThread([self, generation] {
            // If nothing is being spoken any more, the session was ended some other way and there
            // is nothing left to finish.
            if (!self || !self->m_isSpeaking)
                return;
            // A test never resumes Live Talk listening; only the watchdog can.
            self->finishSpeechSession(generation, false);
            // Only an untouched "Testing ..." text becomes "played"; a message from the fallback
            // handler stays visible.
            if (self->m_voiceTestStatus.startsWith(u"Testing"_s))
                self->assign(Field::voiceTestStatus, self->m_voiceTestStatus, u"Voice test played."_s);
            self->refreshVoiceDiagnostics();
        });
    };
    m_speechOutput.speak(kVoiceTestSentence, m_voiceConfig, float(m_voiceTurnSettings.macSpeechRate), key, onFallback,
                         completion);
}

// An id starting with "com.apple." gets its Mac label even while another provider is chosen. Other
// providers' ids are shown as they are.
QString AppModel::displayNameForVoiceID(const QString &voiceID) const
{
    if (m_voiceConfig.providerID == kSystemVoiceProviderID || voiceID.startsWith(u"com.apple."_s))
        return m_speechOutput.macVoiceLabel(voiceID);
    return voiceID;
}

// Takes effect and is stored at once, without a separate Save. It also replaces the strict mode
// that noticeUnreadableSettings may have stored.
void AppModel::setSafetyMode(SafetyMode mode)
{
    assign(Field::safetyMode, m_safetyMode, mode);
    saveSafetyMode(m_platform.defaults, mode);
    appendLog(u"Safety mode changed to "_s + toText(mode) + u"."_s);
}

void AppModel::setLaunchAtLogin(bool enabled)
{
    const auto changed = m_launchAtLoginService.setEnabled(enabled);
    // Refreshed whether or not the change worked, and before the failure text is set; the other
    // way round, the refresh could overwrite that text.
    refreshLaunchAtLoginStatus();
    if (changed) {
        appendLog(enabled ? u"Launch at login enabled."_s : u"Launch at login disabled."_s);
        return;
    }
    const QString reason = changed.error().message();
    assign(Field::launchAtLoginStatus, m_launchAtLoginStatus, u"Could not update login startup: "_s + reason);
    appendLog(u"Launch at login update failed: "_s + reason);
}

} // namespace tavro
