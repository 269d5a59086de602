/*
 * Drives the application model through its settings with local HTTP servers, a fake keyring and
 * fake speech in place of the real ones. Most tests start a model from a harness, save or type a
 * configuration, queue a reply on a server, run an action and compare status texts, logs and the
 * requests received. Much of it guards one rule: a key goes only to the origin it was saved for,
 * through changes of address, retries, restarts and lost settings. Servers answer on the test's
 * own thread, so events must be served while waiting. The last tests use settings files on disk.
 */
#include "core/RecordStorage.h"
#include "platform/linux/SettingsDefaults.h"
#include "pipeline/TaskProbe.h"
#include "services/KeyOrigin.h"
#include "services/SafetyModeStore.h"
#include "support/Coro.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "support/TestCertificates.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using test::LocalHttpServer;

// The two provider key statuses that many tests compare whole, one for a key that counts for the
// chosen address and one for none.
const QString kKeySaved = u"API key saved in keyring"_s;
const QString kNoKey = u"No API key saved"_s;

// Builds the reply to a model list request. The ids "a" and "b" give
// {"data":[{"id":"a"},{"id":"b"}]}, and an empty list gives {"data":[]}. Ids are inserted without
// escaping, so they must not contain quotes or backslashes.
QByteArray modelList(const QStringList &ids)
{
    QByteArray body = "{\"data\":[";
    for (qsizetype i = 0; i < ids.size(); ++i)
        body += (i ? ",{\"id\":\"" : "{\"id\":\"") + ids[i].toUtf8() + "\"}";
    return body + "]}";
}

// Serves events until the condition holds: the local server answers on this thread.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // serving an event. It runs again after each pass and therefore should have no side effects.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Ten milliseconds is a cap on one pass, not a pause: the call returns as soon as no event
        // is pending, and the loop goes round again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Returns the header of the request at the index, or of the latest one when the index is negative.
// The result is nullopt both when no request arrived and when one arrived without the header, so a
// test that needs the second meaning also has to check that a request was made.
std::optional<QByteArray> authorization(const LocalHttpServer &server, qsizetype index = -1)
{
    const auto &requests = server.requests();
    if (requests.isEmpty())
        return std::nullopt;
    return requests.at(index < 0 ? requests.size() - 1 : index).header("Authorization");
}

// Runs a few passes because handling one event can post another. It waits for no condition, so it
// suits checks that something did not happen; where a result is expected, waitUntil is the better
// choice.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// Matches the whole message, so the expected line must include its final full stop.
bool logged(const AppModel &m, const QString &line)
{
    for (const LocalLogEntry &entry : m.logs())
        if (entry.message == line)
            return true;
    return false;
}

// Matches a part of a message. It mostly serves to prove that a secret is absent, where an exact
// comparison would overlook a key embedded in a longer line.
bool anyLogHolds(const AppModel &m, const QString &text)
{
    for (const LocalLogEntry &entry : m.logs())
        if (entry.message.contains(text))
            return true;
    return false;
}

// Two servers yield configurations with the same provider id and name that differ only in the port
// of their address. A key looked up by provider id alone would therefore be sent to the wrong
// server, and the tests would notice.
ProviderConfiguration localProvider(const LocalHttpServer &server, const QString &model = u"model-b"_s)
{
    return {u"openai"_s, u"Local Gateway"_s, model, server.baseAddress(u"/v1"_s)};
}

// The voice counterpart of localProvider, again with nothing but the address changing between
// servers.
VoiceConfiguration cloudVoice(const LocalHttpServer &server)
{
    return {u"openai"_s, u"OpenAI TTS"_s, u"tts-1"_s, u"alloy"_s, server.baseAddress(u"/v1"_s)};
}

// The framework builds a new fixture for each test, so keyring, settings and request lists start
// afresh. Tests that loop over cases declare a harness of their own inside the loop, which hides
// this one, to get the same fresh start per case.
class Settings : public testing::Test {
protected:
    test::ModelHarness h;
    // A second address, so a key can be saved for one and the other chosen.
    LocalHttpServer other;
};

TEST(NormalizedModels, DropsBlanksAndDuplicatesAndSortsWithoutRegardToCase)
{
    // The first row would come out with "GPT-C" in front if compared by character code, since
    // capitals sort before small letters. The third row shows that digits are compared as
    // characters: "model-10" precedes "Model-2" because "1" is less than "2". It also shows that a
    // lone line feed counts as blank.
    const struct {
        QStringList in, out;
    } cases[] = {
        {{u"gpt-b"_s, u"GPT-C"_s, u""_s, u"  "_s, u"gpt-a"_s, u"gpt-a"_s}, {u"gpt-a"_s, u"gpt-b"_s, u"GPT-C"_s}},
        {{u"zeta"_s, u" alpha"_s}, {u" alpha"_s, u"zeta"_s}}, // a leading space is kept
        {{u"model-10"_s, u"Model-2"_s, u"\n"_s}, {u"model-10"_s, u"Model-2"_s}},
        {{}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppModel::normalizedModels(c.in), c.out) << c.in.join(u'|').toStdString();
}

TEST(KeyOrigins, SchemeHostAndPortNameTheOrigin)
{
    // The host is put in lower case, the path is dropped, and the default port of https is written
    // out, so equal origins compare as equal strings.
    EXPECT_EQ(keyOrigin(u"https://API.example.com/v1/"), u"https://api.example.com:443"_s);
    EXPECT_EQ(keyOrigin(u" http://127.0.0.1:8880/v1 "), u"http://127.0.0.1:8880"_s);
    EXPECT_EQ(keyOrigin(u"not an address"), QString());
    // The second argument is a full address which is reduced to its origin first, so an explicit
    // port and another path still match.
    EXPECT_TRUE(keyBelongsTo(u"https://api.example.com:443"_s, u"https://api.example.com:443/other"));
    EXPECT_FALSE(keyBelongsTo(u"https://api.example.com:443"_s, u"http://api.example.com/v1"));
    // The host merely begins with the saved one. A comparison by prefix would accept it, so whole
    // hosts have to be compared.
    EXPECT_FALSE(keyBelongsTo(u"https://api.example.com:443"_s, u"https://api.example.com.evil.test/v1"));
    // A text that is no address has no origin, which would equal the empty saved origin if the two
    // were simply compared. An unknown origin must match nothing.
    EXPECT_FALSE(keyBelongsTo(QString(), u"garbage"));
}

TEST_F(Settings, SavingAKeyTrimsItAndTheTestSendsItToItsAddress)
{
    AppModel &m = h.start();
    const ProviderConfiguration config = localProvider(h.server);
    // Taken before the save and the test, to show at the end that a passed test leaves the list
    // alone although the server names two models.
    const QStringList models = m.availableModels();
    test::await(m.saveProviderSettings(config, u"  sk-pasted-123\n"_s));
    EXPECT_EQ(m.apiKeyStatus(), kKeySaved);
    EXPECT_EQ(h.secrets.item(h.keychain.service(), h.providerSettings.apiKeyAccount()), QByteArray("sk-pasted-123"));
    EXPECT_EQ(h.providerSettings.loadConfiguration(), config);
    EXPECT_TRUE(logged(m, u"Provider settings saved with an API key in the keyring."_s));

    h.server.enqueue(LocalHttpServer::body(200, modelList({u"model-a"_s, u"model-b"_s})));
    // With nullopt no key is typed, so the saved one is used. The header in the next line shows
    // that the trimmed form was sent.
    test::await(m.testProviderConnection(std::nullopt));
    EXPECT_EQ(authorization(h.server), QByteArray("Bearer sk-pasted-123"));
    EXPECT_EQ(m.providerTestStatus(), u"Connected. Found 2 models."_s);
    EXPECT_FALSE(m.isTestingProvider());
    EXPECT_TRUE(logged(m, u"Provider test succeeded for Local Gateway."_s));
    // Position 2 in the voice diagnostics reports on the provider connection; other tests here
    // read it by the same index, so a new entry before it would shift them all.
    EXPECT_EQ(m.voiceDiagnostics().at(2).detail, u"Connected to Local Gateway."_s);
    EXPECT_EQ(m.availableModels(), models) << "the test does not change the model list";
}

TEST_F(Settings, ABlankKeyFieldChangesNoKey)
{
    AppModel &m = h.start({.providerKey = u"sk-kept"_s, .providerConfig = localProvider(h.server)});
    ASSERT_EQ(m.apiKeyStatus(), kKeySaved);
    // Counted after the start, because the start may read the keyring itself. The loop below then
    // looks at the calls of the save alone.
    const auto callsBefore = h.secrets.calls().size();
    test::await(m.saveProviderSettings(localProvider(h.server, u"model-c"_s), u"   "_s));
    EXPECT_EQ(m.apiKeyStatus(), kKeySaved);
    EXPECT_EQ(h.secrets.item(h.keychain.service(), h.providerSettings.apiKeyAccount()), QByteArray("sk-kept"));
    // Reading the keyring is allowed and appears as "copy". An operation of another kind would
    // mean that the blank field had touched the stored key.
    for (qsizetype i = callsBefore; i < h.secrets.calls().size(); ++i)
        EXPECT_EQ(h.secrets.calls()[i].operation, u"copy"_s) << "nothing written";
    EXPECT_TRUE(logged(m, u"Provider settings saved without changing API key."_s));
    EXPECT_EQ(m.providerConfig().modelName, u"model-c"_s);
}

TEST_F(Settings, AKeychainFailureSaysSoAndKeepsTheConfiguration)
{
    AppModel &m = h.start();
    // Locked only after the start, so that the failure belongs to the save and not to the first
    // reading of the status.
    h.secrets.setState(test::FakeSecretStore::State::locked);
    test::await(m.saveProviderSettings(localProvider(h.server), u"sk-new"_s));
    EXPECT_EQ(m.apiKeyStatus(), u"Could not save API key"_s);
    // The two parts of a save are independent here: the configuration is stored although the key
    // was not.
    EXPECT_EQ(h.providerSettings.loadConfiguration(), localProvider(h.server));
    EXPECT_FALSE(anyLogHolds(m, u"sk-new"_s));
}

// A key pasted with a line break or a NUL inside was saved, and every request then failed
// on its header. It is refused at Save, naming its field, and nothing of that Save is
// stored; the blanks and the line break around a pasted key are still trimmed.
TEST_F(Settings, AKeyWithALineBreakOrNulInsideIsRefusedAndNothingIsStored)
{
    // The fifth text has blanks at both ends, which trimming removes, and a break in the middle,
    // which it leaves. The last has its NUL at the very end, where trimming does not help either,
    // because NUL does not count as white space.
    const QString inside[] = {u"sk-abc\rdef"_s, u"sk-abc\ndef"_s, u"sk-abc\r\ndef"_s,
                              u"sk-abc"_s + QChar(u'\0') + u"def"_s, u"  sk-abc\n\rdef \n"_s,
                              u"sk-abcdef"_s + QChar(u'\0')};
    for (const QString &pasted : inside) {
        // Percent encoding makes the characters in question visible in the failure output, as %0D,
        // %0A or %00.
        SCOPED_TRACE(pasted.toUtf8().toPercentEncoding().toStdString());
        test::ModelHarness h;
        const VoiceConfiguration voiceBefore = cloudVoice(h.server);
        AppModel &m = h.start({.providerKey = u"sk-kept"_s, .voiceKey = u"vk-kept"_s,
                               .providerConfig = localProvider(h.server), .voiceConfig = voiceBefore});
        // Both counts are taken after the start and before the first refused action, so whatever
        // the start did in the keyring or the chat is left out.
        const qsizetype keyringCalls = h.secrets.calls().size();
        const qsizetype messages = m.messages().size();

        test::await(m.saveProviderSettings(localProvider(h.server, u"model-c"_s), pasted));
        const QString refusal = u"The API key field holds a line break or a NUL character, which no key has, so "
                                "nothing was saved or sent. Copy it again, paste only the key, then press Save."_s;
        EXPECT_EQ(m.apiKeyStatus(), u"Could not save API key: "_s + refusal) << "no longer the saved key's status";
        ASSERT_EQ(m.messages().size(), messages + 1);
        EXPECT_EQ(m.messages().last().content, u"I could not save the API key: "_s + refusal);
        // The save asked for model-c, so finding the earlier configuration proves that the refusal
        // came before anything was stored.
        EXPECT_EQ(h.providerSettings.loadConfiguration(), localProvider(h.server)) << "the configuration stays";
        EXPECT_EQ(h.secrets.item(h.keychain.service(), h.providerSettings.apiKeyAccount()), QByteArray("sk-kept"));

        // Nor does a test or a refresh send it.
        test::await(m.testProviderConnection(pasted));
        EXPECT_TRUE(m.providerTestStatus().startsWith(u"Connection failed: The API key field holds a line break"_s))
            << m.providerTestStatus().toStdString();
        test::await(m.refreshModels(pasted));
        EXPECT_TRUE(m.modelRefreshStatus().startsWith(u"Could not refresh live models: The API key field"_s));

        test::await(m.saveVoiceSettings(cloudVoice(h.server), pasted));
        EXPECT_TRUE(m.voiceAPIKeyStatus().startsWith(
            u"Could not save voice API key: The Voice API key field holds a line break"_s));
        EXPECT_TRUE(m.messages().last().content.startsWith(
            u"I could not save the voice API key: The Voice API key field holds a line break"_s));
        EXPECT_EQ(h.secrets.item(h.keychain.service(), h.voiceSettings.apiKeyAccount()), QByteArray("vk-kept"));
        test::await(m.testVoice(pasted));
        EXPECT_TRUE(m.voiceTestStatus().startsWith(u"The Voice API key field holds a line break"_s));
        EXPECT_FALSE(m.isSpeaking());

        // Covers all five actions above: two saves, two tests and a refresh. Even reading the
        // keyring would raise the count, so the typed text has to be checked before the keyring is
        // asked.
        EXPECT_EQ(h.secrets.calls().size(), keyringCalls) << "the keyring was not asked at all";
        EXPECT_TRUE(h.server.requests().isEmpty()) << "nothing was sent";
        // Looks for the part in front of the break, which all the pasted texts share, so a log
        // line that was cut at the break would be found too.
        EXPECT_FALSE(anyLogHolds(m, u"sk-abc"_s));
    }
}

TEST_F(Settings, ASavedKeyGoesOnlyToTheAddressItWasSavedFor)
{
    AppModel &m = h.start();
    test::await(m.saveProviderSettings(localProvider(h.server), u"sk-for-first"_s));
    ASSERT_EQ(m.apiKeyStatus(), kKeySaved);

    // Selecting a profile moves the address without a save. The list of the profile arrives
    // sorted, and its last text becomes the refresh status.
    m.applyProviderSelection(ProviderProfile{u"other"_s, u"Other Gateway"_s, other.baseAddress(u"/v1"_s),
                                             u"m1"_s, {u"m2"_s, u"m1"_s}, u"Another gateway."_s});
    EXPECT_EQ(m.apiKeyStatus(), kNoKey) << "no key is saved for this provider";
    EXPECT_EQ(m.availableModels(), (QStringList{u"m1"_s, u"m2"_s}));
    EXPECT_EQ(m.modelRefreshStatus(), u"Another gateway."_s);

    // Two replies are queued, one for the connection test and one for the refresh. Both requests
    // have to go out without a key, one started with a blank field and the other with no field at
    // all.
    other.enqueue(LocalHttpServer::body(200, modelList({u"m1"_s})));
    other.enqueue(LocalHttpServer::body(200, modelList({u"m1"_s})));
    test::await(m.testProviderConnection(u" "_s));
    test::await(m.refreshModels(std::nullopt));
    // The count must be checked before the headers, since a missing header and a missing request
    // look alike in authorization, and the index has to exist.
    ASSERT_EQ(other.requests().size(), 2);
    EXPECT_EQ(authorization(other, 0), std::nullopt);
    EXPECT_EQ(authorization(other, 1), std::nullopt);

    // Back at the first address the key is that provider's again.
    m.applyProviderSelection(ProviderProfile{u"openai"_s, u"Local Gateway"_s, h.server.baseAddress(u"/v1"_s),
                                             u"model-b"_s, {}, QString()});
    // The selection is not a task that can be awaited, so pending events are served before the
    // status is read.
    settle();
    EXPECT_EQ(m.apiKeyStatus(), kKeySaved);
}

TEST_F(Settings, AKeySavedBeforeOriginsWereKeptBelongsToTheSavedAddress)
{
    // The key is planted without an origin, and the configuration saved beside it is the one thing
    // that tells where it belongs.
    AppModel &m = h.start({.providerKey = u"sk-legacy"_s, .keysWithoutOrigin = true,
                           .providerConfig = localProvider(h.server)});
    EXPECT_EQ(m.apiKeyStatus(), kKeySaved) << "the item still reads";

    ProviderConfiguration moved = localProvider(other);
    // Saves the new address with no key typed. Were the old key tied to whatever address is
    // configured at the moment, this step would carry it over to the other server.
    test::await(m.saveProviderSettings(moved, QString()));
    EXPECT_EQ(m.apiKeyStatus(), kNoKey);
    other.enqueue(LocalHttpServer::body(200, modelList({u"m"_s})));
    test::await(m.testProviderConnection(std::nullopt));
    EXPECT_EQ(authorization(other), std::nullopt) << "the old key stays with the old address";

    test::await(m.saveProviderSettings(localProvider(h.server), QString()));
    EXPECT_EQ(m.apiKeyStatus(), kKeySaved);
    h.server.enqueue(LocalHttpServer::body(200, modelList({u"m"_s})));
    test::await(m.testProviderConnection(std::nullopt));
    EXPECT_EQ(authorization(h.server), QByteArray("Bearer sk-legacy"));
}

TEST_F(Settings, AKeyStoredForAnotherAddressDoesNotCountAtStartUp)
{
    // Has to be set before the start, which reads it. The recorded origin has the port of the
    // other server while the configuration names the first, so the key does not count.
    h.defaults.setText(h.providerSettings.apiKeyAccount() + u"-origin"_s, keyOrigin(other.baseAddress()));
    AppModel &m = h.start({.providerKey = u"sk-elsewhere"_s, .keysWithoutOrigin = true,
                           .providerConfig = localProvider(h.server)});
    EXPECT_EQ(m.apiKeyStatus(), kNoKey);
}

TEST_F(Settings, AFailedTestRedactsTheKeyItSent)
{
    test::LogCapture capture;
    AppModel &m = h.start({.providerConfig = localProvider(h.server)});
    h.server.enqueue(LocalHttpServer::body(
        401, R"({"error":{"message":"Incorrect API key provided: sk-field-secret-9."}})"));
    // The field ends in a line feed but the server repeats the key without it. Redaction therefore
    // has to look for the trimmed key, the one that was sent, or it would find nothing to replace.
    test::await(m.testProviderConnection(u"sk-field-secret-9\n"_s));
    EXPECT_EQ(m.providerTestStatus(), u"Connection failed: Incorrect API key provided: [redacted]."_s);
    EXPECT_FALSE(m.isTestingProvider());
    EXPECT_TRUE(logged(m, u"Provider test failed for Local Gateway: Incorrect API key provided: [redacted]."_s));
    EXPECT_FALSE(anyLogHolds(m, u"sk-field-secret-9"_s));
    // Checks the captured program log as well as the model's own log, since the two are separate
    // places where the key could appear.
    EXPECT_FALSE(capture.anyMessageHolds(u"sk-field-secret-9"_s));
    EXPECT_EQ(m.voiceDiagnostics().at(2).state, ReadinessItem::State::warning);
}

TEST_F(Settings, WithoutAKeyAFailureTextIsShownUnchanged)
{
    AppModel &m = h.start({.providerConfig = localProvider(h.server)});
    h.server.enqueue(LocalHttpServer::body(500, R"({"error":{"message":"Upstream is down."}})"));
    test::await(m.testProviderConnection(std::nullopt));
    // No key was sent, so there is nothing to redact and the server's words must pass through
    // whole. An empty search text must not be allowed to alter them.
    EXPECT_EQ(authorization(h.server), std::nullopt);
    EXPECT_EQ(m.providerTestStatus(), u"Connection failed: Upstream is down."_s);
}

// A provider whose certificate is made out to another name is refused with that reason,
// not as one the system does not trust.
TEST_F(Settings, ATestOfAServerWhoseCertificateNamesAnotherHostSaysSo)
{
    const test::RefusedCertificates &refused = test::refusedCertificates();
    // Without the generated certificates the server below would be set up wrongly, so the test
    // stops with the reason.
    ASSERT_TRUE(refused.ok()) << refused.error.toStdString();
    LocalHttpServer misnamed(test::testCertificates().serverConfiguration(refused.otherName));
    // A good reply is waiting. If the certificate were accepted, the status would report a
    // connection, so the refusal cannot be mistaken for a server that had nothing to say.
    misnamed.enqueue(LocalHttpServer::body(200, modelList({u"m"_s})));
    AppModel &m = h.start({.providerKey = u"sk-1"_s, .providerConfig = localProvider(misnamed)});
    test::await(m.testProviderConnection(std::nullopt));
    EXPECT_EQ(m.providerTestStatus(),
              u"Connection failed: The server's certificate is not made out to 127.0.0.1, so nothing was sent."_s);
    EXPECT_TRUE(misnamed.requests().isEmpty());
}

TEST_F(Settings, ASecondTestWhileOneRunsIsIgnored)
{
    AppModel &m = h.start({.providerKey = u"sk-1"_s, .providerConfig = localProvider(h.server)});
    // Holding the keyring's answers keeps the first test suspended while it waits for its key,
    // which gives a stable moment at which to start the second.
    h.secrets.holdAnswers();
    auto first = m.testProviderConnection(std::nullopt);
    settle();
    const int waiting = h.secrets.waitingCalls();
    ASSERT_EQ(m.providerTestStatus(), u"Testing Local Gateway..."_s);
    // This can be awaited although the keyring is still held, because an ignored test returns
    // without asking for a key. The unchanged number of waiting calls confirms it.
    test::await(m.testProviderConnection(u"sk-2"_s));
    EXPECT_EQ(m.providerTestStatus(), u"Testing Local Gateway..."_s);
    EXPECT_EQ(h.secrets.waitingCalls(), waiting);
    EXPECT_TRUE(h.server.requests().isEmpty());

    h.server.enqueue(LocalHttpServer::body(200, modelList({u"a"_s})));
    h.secrets.releaseAnswers();
    // The first task has been kept alive until now and is handed over to be finished; one request
    // in total shows that the second test left nothing behind.
    test::await(std::move(first));
    EXPECT_EQ(h.server.requests().size(), 1);
    EXPECT_EQ(m.providerTestStatus(), u"Connected. Found 1 models."_s);
}

TEST_F(Settings, ARefreshReplacesTheListAndPicksAModelWhenTheSelectedOneIsGone)
{
    AppModel &m = h.start({.providerConfig = localProvider(h.server, u"model-b"_s)});
    // The rows build on one another, since the model chosen in one is the starting point of the
    // next. In the second row "Alpha" is no longer found because the list has "alpha": names are
    // matched with regard to case even though they are sorted without it.
    const struct {
        QStringList live;
        QString modelAfter;
    } cases[] = {
        {{u"zeta"_s, u"Alpha"_s, u"beta"_s}, u"Alpha"_s},    // model-b is gone: the first sorted name
        {{u"model-c"_s, u"Model-A"_s, u"alpha"_s}, u"alpha"_s}, // so is Alpha now
        {{u"x"_s, u"alpha"_s}, u"alpha"_s},                    // kept when the list has it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.live.join(u',').toStdString());
        h.server.enqueue(LocalHttpServer::body(200, modelList(c.live)));
        test::await(m.refreshModels(std::nullopt));
        EXPECT_EQ(m.availableModels(), AppModel::normalizedModels(c.live));
        EXPECT_EQ(m.providerConfig().modelName, c.modelAfter);
        // Uses the length of the raw list, which equals the number shown because the rows contain
        // no blanks or duplicates.
        EXPECT_EQ(m.modelRefreshStatus(), u"Loaded %1 models from Local Gateway."_s.arg(c.live.size()));
        EXPECT_FALSE(m.isRefreshingModels());
    }
    // The replacement for a vanished model is not saved, so the stored configuration still names
    // the model the user chose.
    EXPECT_EQ(h.providerSettings.loadConfiguration().modelName, u"model-b"_s) << "in memory only";
}

TEST_F(Settings, AFailedRefreshOffersTheConfiguredModelWithTheCatalogFallbacks)
{
    AppModel &m = h.start({.providerConfig = localProvider(h.server, u"my-local-model"_s)});
    h.server.enqueue(LocalHttpServer::body(503, R"({"error":{"message":"Try later."}})"));
    test::await(m.refreshModels(std::nullopt));
    // The configured model is not in the catalog but has to stay selectable. It is merged with the
    // fallbacks, and the same normalizing puts it in its sorted place.
    EXPECT_EQ(m.availableModels(), AppModel::normalizedModels({u"my-local-model"_s, u"gpt-4o-mini"_s, u"gpt-4o"_s,
                                                               u"gpt-4.1"_s, u"gpt-4.1-mini"_s, u"o4-mini"_s}));
    EXPECT_EQ(m.modelRefreshStatus(), u"Could not refresh live models: Try later. Showing saved fallback models."_s);
    EXPECT_TRUE(logged(m, u"Model refresh failed for Local Gateway: Try later."_s));
}

TEST_F(Settings, TheSystemVoiceStoresNoKey)
{
    AppModel &m = h.start();
    const auto callsBefore = h.secrets.calls().size();
    test::await(m.saveVoiceSettings(VoiceConfiguration::defaultConfiguration(), u"vk-ignored"_s));
    // Not even a read is allowed here, because the system voice has no key. The text typed into
    // the field is dropped.
    EXPECT_EQ(h.secrets.calls().size(), callsBefore);
    EXPECT_EQ(m.voiceAPIKeyStatus(), u"Using system voice"_s);
    EXPECT_EQ(m.voiceTestStatus(), u"System voice selected."_s);
    EXPECT_TRUE(logged(m, u"Voice provider set to System Voice."_s));
}

TEST_F(Settings, ACloudVoiceTestPlaysTheProvidersAudio)
{
    AppModel &m = h.start();
    test::await(m.saveVoiceSettings(cloudVoice(h.server), u"vk-voice-1 "_s));
    EXPECT_EQ(m.voiceAPIKeyStatus(), u"Voice API key saved in keyring"_s);
    EXPECT_EQ(h.secrets.item(h.keychain.service(), h.voiceSettings.apiKeyAccount()), QByteArray("vk-voice-1"));
    EXPECT_EQ(m.availableVoiceIDs().first(), u"alloy"_s);

    h.server.enqueue(LocalHttpServer::body(200, QByteArray("ID3-audio"), {{"Content-Type", "audio/mpeg"}}));
    // The awaited call returns before the audio has been fetched and played, which is why the
    // status still says that the test is running. What follows has to be waited for.
    test::await(m.testVoice(std::nullopt));
    EXPECT_EQ(m.voiceTestStatus(), u"Testing OpenAI TTS..."_s);
    EXPECT_EQ(m.voiceHint(), u"Testing selected voice."_s);
    ASSERT_TRUE(waitUntil([&] { return !h.players->players.isEmpty(); }));
    EXPECT_EQ(authorization(h.server), QByteArray("Bearer vk-voice-1"));
    // value(0) gives an empty array if nothing was loaded, so a failure here is reported and does
    // not end the program.
    EXPECT_EQ(h.players->loaded.value(0), QByteArray("ID3-audio"));
    // Plays the end of the audio by hand. The success text may appear only after this point, not
    // when the playback starts.
    h.players->players.last()->end();
    ASSERT_TRUE(waitUntil([&] { return !m.isSpeaking(); }));
    EXPECT_EQ(m.voiceTestStatus(), u"Voice test played."_s);
    EXPECT_EQ(m.voiceDiagnostics().at(4).state, ReadinessItem::State::ready);
    EXPECT_FALSE(m.isListening()) << "a voice test never starts listening";
}

TEST_F(Settings, AFailedCloudVoiceTestKeepsTheFallbackMessageWithoutTheKey)
{
    AppModel &m = h.start({.voiceConfig = cloudVoice(h.server)});
    // The server's error repeats the key, which was typed and not saved, so the redaction has to
    // know the typed key as well as a stored one.
    h.server.enqueue(LocalHttpServer::body(401, R"({"error":{"message":"Invalid key vk-field-7"}})"));
    test::await(m.testVoice(u"vk-field-7"_s));
    // An utterance in the synthesizer is the sign that the system voice has taken over from the
    // failed request.
    ASSERT_TRUE(waitUntil([&] { return !h.synthesizer.utterances().isEmpty(); }));
    EXPECT_TRUE(m.voiceTestStatus().endsWith(u"Using system voice."_s)) << m.voiceTestStatus().toStdString();
    EXPECT_FALSE(m.voiceTestStatus().contains(u"vk-field-7"_s));
    EXPECT_FALSE(anyLogHolds(m, u"vk-field-7"_s));
    EXPECT_TRUE(anyLogHolds(m, u"Voice test fallback: "_s));
    // The fallback speech now ends normally. That must not be reported as a passed test, because
    // the voice the user chose was never heard.
    h.synthesizer.finish();
    ASSERT_TRUE(waitUntil([&] { return !m.isSpeaking(); }));
    EXPECT_FALSE(m.voiceTestStatus().contains(u"played"_s)) << "the fallback message stays";
}

TEST_F(Settings, AVoiceKeySavedForAnotherAddressIsNotSent)
{
    AppModel &m = h.start();
    test::await(m.saveVoiceSettings(cloudVoice(h.server), u"vk-first"_s));
    // Saving the second address with no key typed leaves the first key in the keyring, where the
    // next test could pick it up by mistake.
    test::await(m.saveVoiceSettings(cloudVoice(other), QString()));
    EXPECT_EQ(m.voiceAPIKeyStatus(), u"No voice API key saved"_s);
    test::await(m.testVoice(std::nullopt));
    EXPECT_EQ(m.voiceTestStatus(), u"Voice API key missing. Using system voice."_s);
    EXPECT_TRUE(other.requests().isEmpty());
}

// The spoken reply of Live Talk reads the voice key for the address it speaks through:
// a key saved for another is not sent there, and the reply is spoken by the system voice.
TEST_F(Settings, ASpokenReplyNeverSendsAVoiceKeySavedForAnotherAddress)
{
    // Chat and voice use different servers by the end of the setup: chat stays with the first,
    // while the voice is moved to the other. A request to either one can then be told apart.
    AppModel &m = h.start({.providerKey = u"sk-chat-key"_s, .providerConfig = localProvider(h.server)});
    h.server.enqueue(LocalHttpServer::body(200, modelList({u"model-b"_s})));
    test::await(m.testProviderConnection(std::nullopt));
    test::await(m.saveVoiceSettings(cloudVoice(h.server), u"vk-first"_s));
    test::await(m.saveVoiceSettings(cloudVoice(other), QString()));
    ASSERT_EQ(m.voiceAPIKeyStatus(), u"No voice API key saved"_s);
    m.startConversationMode();
    ASSERT_TRUE(m.isConversationMode());
    settle();

    // The answer arrives as an event stream with one piece of text followed by the end marker. The
    // line breaks stand outside the raw literal because escapes are not interpreted inside one.
    h.server.enqueue(LocalHttpServer::chunked(
        200, {R"(data: {"choices":[{"delta":{"content":"It is sunny."}}]})" "\n\n", "data: [DONE]\n\n"}, 1,
        {{"Content-Type", "text/event-stream"}}));
    // The update is not marked as final, so the end of the user's turn has to come from silence.
    h.recognizer.deliver({SpeechRecognitionUpdate{u"what is the weather"_s, false}, std::nullopt});
    settle();
    // The silence is given in seconds and converted to milliseconds, then passed by moving the
    // harness clock, so the test does not really wait.
    h.clock.advance(std::chrono::milliseconds(qint64(m.voiceTurnSettings().silenceDelay * 1000)));
    ASSERT_TRUE(waitUntil([&] { return !h.synthesizer.utterances().isEmpty(); }));
    EXPECT_EQ(h.synthesizer.utterances().last().text, u"It is sunny."_s) << "spoken by the system voice";
    EXPECT_EQ(m.voiceTestStatus(), u"Voice API key missing. Using system voice."_s);
    EXPECT_TRUE(other.requests().isEmpty());
    // The first server has the right origin for the voice key but is asked for chat here. The key
    // must not turn up there either, because it belongs to speech and not to chat.
    for (const LocalHttpServer::Request &request : h.server.requests())
        EXPECT_NE(request.header("Authorization"), QByteArray("Bearer vk-first"));
}

TEST_F(Settings, AStoppedVoiceTestStaysAtTesting)
{
    AppModel &m = h.start();
    test::await(m.testVoice(std::nullopt));
    ASSERT_TRUE(m.isSpeaking());
    // A snapshot from the middle of the test, for comparison after the stop.
    const auto diagnostics = m.voiceDiagnostics();
    test::ModelProbe::stopSpeaking(m);
    // Reports the end of an utterance that has already been stopped. Such a late signal must
    // change neither the status nor the diagnostics, or a stopped test would count as played.
    h.synthesizer.finish();
    settle();
    EXPECT_EQ(m.voiceTestStatus(), u"Testing System Voice..."_s);
    EXPECT_EQ(m.voiceDiagnostics().at(4).detail, diagnostics.at(4).detail);
}

TEST_F(Settings, VoiceNames)
{
    // Installed before the start so that the model finds the voice when it looks up the id.
    h.synthesizer.installedVoices = {{u"com.apple.voice.Ava"_s, u"Ava"_s, u"en-US"_s}};
    AppModel &m = h.start({.voiceConfig = cloudVoice(h.server)});
    // A cloud voice id has no separate name and is shown as it stands, whereas an installed voice
    // is shown with its language in brackets.
    EXPECT_EQ(m.displayNameForVoiceID(u"alloy"_s), u"alloy"_s);
    EXPECT_EQ(m.displayNameForVoiceID(u"com.apple.voice.Ava"_s), u"Ava (en-US)"_s);
    m.setVoiceConfig(VoiceConfiguration::defaultConfiguration());
    EXPECT_EQ(m.displayNameForVoiceID(u"system-default"_s), u"System Default"_s);
}

TEST_F(Settings, TheSafetyModeIsStoredAsItsLabel)
{
    AppModel &m = h.start();
    for (const SafetyMode mode :
         {SafetyMode::chatOnly, SafetyMode::draftOnly, SafetyMode::askBeforeActions, SafetyMode::autopilotSafe}) {
        m.setSafetyMode(mode);
        EXPECT_EQ(m.safetyMode(), mode);
        // The label itself is the stored value, so changing the wording of a label also changes
        // what is written to the settings.
        EXPECT_EQ(h.defaults.text(safetyModeDefaultsKey).optional(), std::optional<QString>(toText(mode)));
        EXPECT_TRUE(logged(m, u"Safety mode changed to "_s + toText(mode) + u"."_s));
    }
}

TEST_F(Settings, TheLoginItemFollowsTheToggleAndAFailureIsShown)
{
    AppModel &m = h.start();
    m.setLaunchAtLogin(true);
    EXPECT_EQ(h.loginItem.calls, QList<bool>{true});
    EXPECT_TRUE(m.launchAtLoginEnabled());
    EXPECT_TRUE(logged(m, u"Launch at login enabled."_s));

    // From here on the fake login item refuses changes. The toggle must keep showing the real
    // state, still enabled, and not the state that was asked for.
    h.loginItem.failure = LoginItemError{u"The login item is not approved."_s};
    m.setLaunchAtLogin(false);
    EXPECT_TRUE(m.launchAtLoginEnabled()) << "the state shown is the one read back";
    EXPECT_EQ(m.launchAtLoginStatus(), u"Could not update login startup: The login item is not approved."_s);
    EXPECT_TRUE(logged(m, u"Launch at login update failed: The login item is not approved."_s));
}

} // namespace

namespace {

// The planted key is nowhere the program wrote: not in the files of its folders, nor in
// the user's defaults (the keychain is where it belongs).
void expectKeyNotWritten(test::ModelHarness &h, const QString &key)
{
    // Saves land on the writer's thread; read the files once they have.
    test::finishWrites();
    // Hidden files are included because the temporary copy made during a write has a name that
    // starts with a dot, and a key left in one would count as written.
    QDirIterator files(h.folders.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // A failed assertion leaves this helper only. The calling test goes on, though it is
        // marked as failed.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        EXPECT_FALSE(file.readAll().contains(key.toUtf8())) << file.fileName().toStdString();
    }
    for (const QString &name : h.defaults.keys()) {
        const auto value = h.defaults.value(name);
        // The stored value can be one of several types. Texts are searched directly and byte
        // arrays as UTF-8, which covers the configurations stored as JSON; other types give an
        // empty text and so pass.
        const QString text = value ? std::visit([](const auto &v) -> QString {
            using T = std::decay_t<decltype(v)>;
            // The choice is made at compile time because the branches would not all compile for
            // each type, such as returning a byte array where a QString is expected.
            if constexpr (std::is_same_v<T, QString>)
                return v;
            else if constexpr (std::is_same_v<T, QByteArray>)
                return QString::fromUtf8(v);
            else
                return {};
        }, *value) : QString();
        EXPECT_FALSE(text.contains(key)) << name.toStdString();
    }
}

} // namespace

// A key saved for one server is never sent to another, on any road that asks the chat
// provider: the user reads the missing-key text instead. B is chosen by saving it with a
// blank key, or only typed into Settings.
TEST_F(Settings, NoRoadSendsAKeySavedForAnotherAddress)
{
    const QString key = u"sk-planted-for-first"_s;
    const QString missing = u"Your API key is missing. Open Settings in the main window, choose a provider, paste the "
                            "API key, then press Save and Test."_s;
    // Each row takes another road to the provider. The swarm has a message of its own, so the
    // expected text is part of the row.
    const struct {
        const char *name;
        QString request;
        QString text;
    } roads[] = {
        {"question", u"What is tea?"_s, missing},
        {"routine", u"run routine 1"_s, missing},
        {"swarm", u"Ask the agent swarm to plan my week"_s,
         u"Agent swarm needs your AI provider key. Open Settings, save the key, then press Test."_s},
    };
    // The second address is chosen in two ways, since a saved change passes through the keyring
    // code and a typed one does not. The key must stay behind in both.
    for (bool saved : {true, false}) {
        for (const auto &road : roads) {
            SCOPED_TRACE(std::string(road.name) + (saved ? ", saved with a blank key" : ", only typed"));
            test::ModelHarness h;
            LocalHttpServer second;
            AppModel &m = h.start({.safetyMode = u"Ask before actions"_s});
            test::await(m.saveProviderSettings(localProvider(h.server), key));
            ASSERT_EQ(m.apiKeyStatus(), kKeySaved);
            if (saved) {
                test::await(m.saveProviderSettings(localProvider(second), QString()));
                EXPECT_EQ(m.apiKeyStatus(), kNoKey);
            } else {
                // Changes the configuration in the model alone, with no save, so the key has to be
                // checked against the address in use and not against the stored one.
                m.setProviderConfig(localProvider(second));
            }

            m.submitUserText(road.request, {});
            // Some requests wait for the user's consent in this mode. Giving it lets the request
            // run on to the point where the key is needed.
            if (m.pendingConfirmation())
                m.confirmPendingTask();
            ASSERT_TRUE(waitUntil([&] { return m.status() == AppStatus::failed; })) << toText(m.status()).toStdString();
            settle();
            EXPECT_EQ(m.messages().last().content, road.text);
            EXPECT_TRUE(second.requests().isEmpty());
            // The first server must stay silent too: falling back to the address that fits the key
            // would send the question somewhere the user has moved away from.
            EXPECT_TRUE(h.server.requests().isEmpty());
            expectKeyNotWritten(h, key);
        }
    }
}

// The retry of a question goes where its first attempt went, with that attempt's key,
// even when Settings moved to another address meanwhile.
TEST_F(Settings, ARetryStaysWithTheAddressItsKeyWasReadFor)
{
    const QString key = u"sk-planted-for-first"_s;
    AppModel &m = h.start({.safetyMode = u"Chat only"_s});
    test::await(m.saveProviderSettings(localProvider(h.server), key));
    // The stream holds one complete piece, "Half", and then breaks off in the middle of the next.
    // Dropping the connection there makes the first attempt fail after part of the answer was
    // received.
    LocalHttpServer::Reply dropped = LocalHttpServer::body(
        200, R"(data: {"choices":[{"delta":{"content":"Half"}}]})" "\n\n" R"(data: {"cho)");
    dropped.end = LocalHttpServer::Reply::End::drop;
    // The pause holds back the first piece, so the attempt is still open when the settings move.
    dropped.chunks.first().delayMs = 50;
    h.server.enqueue(dropped);
    // The second reply is a plain message and not a stream, in the form that the retry asks for.
    h.server.enqueue(LocalHttpServer::body(200, R"({"choices":[{"message":{"content":"Whole."}}]})"));

    m.submitUserText(u"What is tea?"_s, {});
    // Runs straight after the question with no events served between, so the server cannot have
    // answered yet.
    m.setProviderConfig(localProvider(other));
    ASSERT_TRUE(waitUntil([&] { return m.status() == AppStatus::completed; }));
    // The answer of the retry stands alone; the piece from the broken stream is not left in front
    // of it.
    EXPECT_EQ(m.messages().last().content, u"Whole."_s);
    ASSERT_EQ(h.server.requests().size(), 2) << "the stream, then the retry without streaming";
    EXPECT_EQ(authorization(h.server, 1), QByteArray("Bearer ") + key.toUtf8());
    EXPECT_TRUE(other.requests().isEmpty());
    expectKeyNotWritten(h, key);
}

// The last test that passed is kept for its provider, address and model: after a restart
// readiness, the setup card and Live Talk agree with it; another address or model needs
// a test of its own.
TEST_F(Settings, APassedTestIsKeptAcrossARestartForItsProviderAddressAndModel)
{
    // A pointer is used because the model is replaced at each restart, and the old object is gone
    // after destroyModel.
    AppModel *m = &h.start({.providerKey = u"sk-kept-test"_s, .providerConfig = localProvider(h.server)});
    h.server.enqueue(LocalHttpServer::body(200, modelList({u"model-b"_s, u"model-c"_s})));
    test::await(m->testProviderConnection(std::nullopt));
    ASSERT_EQ(m->providerTestStatus(), u"Connected. Found 2 models."_s);

    h.destroyModel();
    // Started without options, so that it finds just what the first run left in the settings and
    // the keyring. No reply is queued, so the status can come only from the kept result.
    m = &h.start();
    EXPECT_EQ(m->providerTestStatus(), u"Connected. Found 2 models."_s);
    EXPECT_FALSE(m->setupNeedsAttention());
    EXPECT_EQ(m->readinessItems().at(2).detail, u"Tested"_s);
    EXPECT_EQ(m->voiceDiagnostics().at(2).state, ReadinessItem::State::ready);
    m->startConversationMode();
    EXPECT_TRUE(m->isConversationMode()) << "Live Talk is not refused";
    m->stopConversationMode();

    // Another model or address has not been tested; going back finds the kept test.
    ProviderConfiguration otherModel = localProvider(h.server, u"model-c"_s);
    // The passed test listed model-c, yet this does not count as testing it: the result belongs to
    // the model that was selected at the time.
    m->setProviderConfig(otherModel);
    EXPECT_EQ(m->providerTestStatus(), u"Provider not tested yet."_s);
    EXPECT_TRUE(m->setupNeedsAttention());
    m->setProviderConfig(localProvider(other));
    EXPECT_EQ(m->providerTestStatus(), u"Provider not tested yet."_s);
    m->setProviderConfig(localProvider(h.server));
    EXPECT_EQ(m->providerTestStatus(), u"Connected. Found 2 models."_s);

    // A test that fails forgets the kept one.
    h.server.enqueue(LocalHttpServer::body(500, R"({"error":{"message":"Down."}})"));
    // Same provider, address and model as the kept result, so the failure replaces it and does not
    // stand beside it.
    test::await(m->testProviderConnection(std::nullopt));
    EXPECT_EQ(m->providerTestStatus(), u"Connection failed: Down."_s);
    h.destroyModel();
    m = &h.start();
    // The failure itself is not kept either. After the restart the connection counts as untested
    // and not as failed.
    EXPECT_EQ(m->providerTestStatus(), u"Provider not tested yet."_s);
    EXPECT_TRUE(m->setupNeedsAttention());
}

// How the settings come back after they were lost: the file deleted, set aside as
// unreadable, or replaced by an older copy that names the second address and no key.
enum class Loss { deleted, unreadable, olderCopy };

// Names the case in failure output.
const char *lossName(Loss loss)
{
    return loss == Loss::deleted ? "deleted" : loss == Loss::unreadable ? "unreadable" : "older copy";
}

void loseSettings(test::ModelHarness &h, Loss loss, const LocalHttpServer &second)
{
    // Has to run while no model exists, before a start, so that the next model reads the lost
    // state. The keyring is left alone, and that is what the tests are about: the key survives
    // while the settings do not.
    h.defaults.clear();
    // Set in both directions, so the deleted and the older-copy cases count as readable.
    h.defaults.readable = loss != Loss::unreadable;
    if (loss == Loss::olderCopy) {
        // Written as JSON under the keys that the stores use themselves, so the next start loads
        // it like a configuration it had saved.
        h.defaults.setData(h.providerSettings.defaultsKey(), json::toBytes(localProvider(second).toJson()));
        h.defaults.setData(h.voiceSettings.defaultsKey(), json::toBytes(cloudVoice(second).toJson()));
    }
}

// Builds a streamed chat answer with one piece of text and the end marker. The text goes into the
// JSON without escaping, so it must contain no quotes, backslashes or line breaks.
LocalHttpServer::Reply answerStream(const QString &text)
{
    return LocalHttpServer::chunked(200, {R"(data: {"choices":[{"delta":{"content":")" + text.toUtf8() + R"("}}]})" "\n\n",
                                          "data: [DONE]\n\n"}, 1, {{"Content-Type", "text/event-stream"}});
}

// The key is kept with the origin it was saved for in the keyring itself: whatever
// happens to the settings, it never goes to another address, and it is the first
// address's key again once that address is chosen.
TEST(SavedKeys, AChatKeyStaysWithItsAddressWhenTheSettingsAreLost)
{
    const QString key = u"sk-for-the-first"_s;
    const QString missing = u"Your API key is missing. Open Settings in the main window, choose a provider, paste the "
                            "API key, then press Save and Test."_s;
    for (const Loss loss : {Loss::deleted, Loss::unreadable, Loss::olderCopy}) {
        SCOPED_TRACE(lossName(loss));
        test::ModelHarness h;
        LocalHttpServer second;
        AppModel *m = &h.start({.safetyMode = u"Chat only"_s});
        test::await(m->saveProviderSettings(localProvider(h.server), key));
        ASSERT_EQ(m->apiKeyStatus(), kKeySaved);

        h.destroyModel();
        loseSettings(h, loss, second);
        m = &h.start();
        // The address differs in all three cases, so the key found in the keyring has no matching
        // origin.
        EXPECT_NE(m->providerConfig().baseURL, h.server.baseAddress(u"/v1"_s));
        EXPECT_EQ(m->apiKeyStatus(), kNoKey) << "the key is not the configured provider's";
        EXPECT_NE(m->readinessItems().at(0).state, ReadinessItem::State::ready);

        // Saved for the second address without a key, the second address still gets none.
        test::await(m->saveProviderSettings(localProvider(second), QString()));
        EXPECT_EQ(m->apiKeyStatus(), kNoKey);
        // A question is asked as well, because a correct status alone would not prove that the
        // request is held back.
        m->submitUserText(u"What is tea?"_s, {});
        ASSERT_TRUE(waitUntil([&] { return m->status() == AppStatus::failed; }));
        EXPECT_EQ(m->messages().last().content, missing);
        EXPECT_TRUE(second.requests().isEmpty());

        // Back at its own address the key is that provider's again.
        test::await(m->saveProviderSettings(localProvider(h.server), QString()));
        // The key was not typed again. It was in the keyring the whole time and counts once its
        // origin is chosen.
        EXPECT_EQ(m->apiKeyStatus(), kKeySaved);
        h.server.enqueue(answerStream(u"Green."_s));
        m->submitUserText(u"What is tea?"_s, {});
        ASSERT_TRUE(waitUntil([&] { return m->status() == AppStatus::completed; }));
        EXPECT_EQ(authorization(h.server), QByteArray("Bearer ") + key.toUtf8());
        // The item is unchanged after two saves with an empty field, so neither of them overwrote
        // or removed it.
        EXPECT_EQ(h.secrets.item(h.keychain.service(), h.providerSettings.apiKeyAccount()), key.toUtf8());
        expectKeyNotWritten(h, key);
    }
}

TEST(SavedKeys, AVoiceKeyStaysWithItsAddressWhenTheSettingsAreLost)
{
    const QString key = u"vk-for-the-first"_s;
    for (const Loss loss : {Loss::deleted, Loss::unreadable, Loss::olderCopy}) {
        SCOPED_TRACE(lossName(loss));
        test::ModelHarness h;
        LocalHttpServer second;
        AppModel *m = &h.start();
        test::await(m->saveVoiceSettings(cloudVoice(h.server), key));
        ASSERT_EQ(m->voiceAPIKeyStatus(), u"Voice API key saved in keyring"_s);

        h.destroyModel();
        loseSettings(h, loss, second);
        m = &h.start();
        // No key is typed, so the one in the keyring is the sole candidate, and its origin is that
        // of the first server.
        test::await(m->saveVoiceSettings(cloudVoice(second), QString()));
        EXPECT_EQ(m->voiceAPIKeyStatus(), u"No voice API key saved"_s);
        test::await(m->testVoice(std::nullopt));
        EXPECT_EQ(m->voiceTestStatus(), u"Voice API key missing. Using system voice."_s);
        EXPECT_TRUE(second.requests().isEmpty());
        // The test fell back to the system voice, which is still speaking. It is ended here so
        // that the next voice test starts from silence.
        h.synthesizer.finish();
        ASSERT_TRUE(waitUntil([&] { return !m->isSpeaking(); }));

        test::await(m->saveVoiceSettings(cloudVoice(h.server), QString()));
        EXPECT_EQ(m->voiceAPIKeyStatus(), u"Voice API key saved in keyring"_s);
        h.server.enqueue(LocalHttpServer::body(200, QByteArray("ID3-audio"), {{"Content-Type", "audio/mpeg"}}));
        test::await(m->testVoice(std::nullopt));
        // The players were unused until now because the earlier test spoke through the
        // synthesizer, so the first entry belongs to this request.
        ASSERT_TRUE(waitUntil([&] { return !h.players->players.isEmpty(); }));
        EXPECT_EQ(authorization(h.server), QByteArray("Bearer ") + key.toUtf8());
        expectKeyNotWritten(h, key);
    }
}

// A key of an earlier version carries no origin in the keyring. Where the settings say
// where it belongs it keeps working, and is bound in the keyring from then on; where they
// cannot, it is not sent, and the user is told to save it again.
TEST(SavedKeys, AKeyOfAnEarlierVersionIsBoundWhereItsAddressIsKnownAndElseNotSent)
{
    const QString key = u"sk-of-an-earlier-version"_s;
    const QString account = ProviderSettingsStore::defaultApiKeyAccount();
    {
        test::ModelHarness h;
        LocalHttpServer second;
        // The item has no origin in the keyring, but the configuration stored beside it names the
        // first server, which is enough to bind it.
        AppModel *m = &h.start({.providerKey = key, .keysWithoutOrigin = true,
                                .providerConfig = localProvider(h.server), .safetyMode = u"Chat only"_s});
        EXPECT_EQ(m->apiKeyStatus(), kKeySaved);
        EXPECT_EQ(h.secrets.origin(h.keychain.service(), account), keyOrigin(h.server.baseAddress()))
            << "bound in the keyring at the first start";

        h.destroyModel();
        // The settings now name the second server. If the origin had not been written to the
        // keyring at the first start, the key would be bound to this address by mistake.
        loseSettings(h, Loss::olderCopy, second);
        m = &h.start();
        EXPECT_EQ(m->apiKeyStatus(), kNoKey);
        m->submitUserText(u"What is tea?"_s, {});
        ASSERT_TRUE(waitUntil([&] { return m->status() == AppStatus::failed; }));
        EXPECT_TRUE(second.requests().isEmpty());
    }
    {
        // The origin the settings kept beside it wins over the configuration they hold.
        test::ModelHarness h;
        LocalHttpServer second;
        // The two sources disagree on purpose: the separate entry names the second server and the
        // configuration the first. The key is bound to the second and so does not count for the
        // first.
        h.defaults.setText(account + u"-origin"_s, keyOrigin(second.baseAddress()));
        AppModel &m = h.start({.providerKey = key, .keysWithoutOrigin = true,
                               .providerConfig = localProvider(h.server)});
        EXPECT_EQ(m.apiKeyStatus(), kNoKey);
        EXPECT_EQ(h.secrets.origin(h.keychain.service(), account), keyOrigin(second.baseAddress()));
    }
    for (const Loss loss : {Loss::deleted, Loss::unreadable}) {
        SCOPED_TRACE(lossName(loss));
        test::ModelHarness h;
        LocalHttpServer second;
        // The loss comes before the first start, so neither the settings nor the keyring can say
        // where the two planted keys belong.
        loseSettings(h, loss, second);
        AppModel &m = h.start({.providerKey = key, .voiceKey = u"vk-of-an-earlier-version"_s,
                               .keysWithoutOrigin = true});
        // The status differs from the one for no key, because a key is there and the user has to
        // know why it is not used.
        EXPECT_EQ(m.apiKeyStatus(), u"Save the API key again: the address it was saved for is not known, so it is "
                                    "not sent."_s);
        EXPECT_EQ(m.readinessItems().at(0).detail, u"Save the API key again"_s);
        m.submitUserText(u"What is tea?"_s, {});
        ASSERT_TRUE(waitUntil([&] { return m.status() == AppStatus::failed; }));
        EXPECT_EQ(m.messages().last().content,
                  u"Your saved API key was not sent: the address it was saved for is not known. Open Settings in the "
                  "main window, paste the API key again, then press Save and Test."_s);
        // Saving an address with an empty field must not bind the voice key to it, since nothing
        // shows that the key was meant for that address.
        test::await(m.saveVoiceSettings(cloudVoice(second), QString()));
        EXPECT_EQ(m.voiceAPIKeyStatus(), u"Save the voice API key again: the address it was saved for is not known, "
                                         "so it is not sent."_s);
        test::await(m.testVoice(std::nullopt));
        EXPECT_TRUE(second.requests().isEmpty());
        // The origin stays empty through the failed question, so using the program does not bind
        // the key by guesswork.
        EXPECT_EQ(h.secrets.origin(h.keychain.service(), account), QString()) << "left as it was";

        // Saved again, it is bound to its address.
        test::await(m.saveProviderSettings(localProvider(h.server), key));
        EXPECT_EQ(m.apiKeyStatus(), kKeySaved);
        // Typing the key anew is what supplies the origin: the address it was saved with.
        EXPECT_EQ(h.secrets.origin(h.keychain.service(), account), keyOrigin(h.server.baseAddress()));
    }
}

// Settings that are there but cannot be read hide what the user chose, so the safety
// mode asks before actions until the user chooses, and the user is told once.
TEST_F(Settings, UnreadableSettingsAskBeforeActionsAndSaySoOnce)
{
    const QString notice = u"I could not read your saved settings, so I will ask before every action until you choose "
                           "a safety mode on the Safety tab."_s;
    // Set before the start, which is when the settings are read and the notice is given.
    h.defaults.readable = false;
    AppModel &m = h.start({.safetyMode = u"Autopilot for safe actions"_s});
    // The stored mode would let actions run, but it cannot be trusted to have been read, so the
    // stricter mode applies.
    EXPECT_EQ(m.safetyMode(), SafetyMode::askBeforeActions);
    EXPECT_EQ(std::ranges::count(test::chatTexts(m), notice), 1);
    m.submitUserText(u"open youtube"_s, {});
    EXPECT_TRUE(m.pendingConfirmation()) << "an action waits for the user";
    m.setSafetyMode(SafetyMode::autopilotSafe);
    EXPECT_EQ(m.safetyMode(), SafetyMode::autopilotSafe);
    // Choosing a mode lifts the restriction without repeating the notice.
    EXPECT_EQ(std::ranges::count(test::chatTexts(m), notice), 1);

    // Readable settings say nothing.
    test::ModelHarness readable;
    // A second harness with readable settings, to show that the notice depends on the reading and
    // not on the start.
    AppModel &fine = readable.start({.safetyMode = u"Draft only"_s});
    EXPECT_EQ(fine.safetyMode(), SafetyMode::draftOnly);
    EXPECT_FALSE(test::chatTexts(fine).contains(notice));
}

// The unreadable settings file is set aside and a new one takes its place: it holds "Ask
// before actions" until the user chooses, so a restart does not fall back to the default,
// and only the start that found the file unreadable says so.
TEST(SettingsFile, AnUnreadableFileStillAsksBeforeActionsAfterARestart)
{
    const QString notice = u"I could not read your saved settings, so I will ask before every action until you choose "
                           "a safety mode on the Safety tab."_s;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"TavroAgent.ini"_s);
    // A folder in the file's place cannot be read, whoever runs the test.
    const auto spoil = [&] { ASSERT_TRUE(QDir().mkdir(path)); };
    test::ModelHarness h;
    // Each start reads the file anew, as a new process does; the file is written when it goes.
    const auto restart = [&](const std::function<void(AppModel &)> &check) {
        // The object lives for one run only. The model is destroyed first because it still uses
        // the object, and the object then goes at the end of the lambda, before the next run opens
        // the same path.
        SettingsDefaults file(path);
        h.defaultsInUse = &file;
        check(h.start());
        h.destroyModel();
    };

    // Puts a folder where the file should be. That works only while the path is free, so the file
    // has to be removed before it is done again.
    spoil();
    restart([&](AppModel &m) {
        EXPECT_EQ(m.safetyMode(), SafetyMode::askBeforeActions);
        EXPECT_EQ(std::ranges::count(test::chatTexts(m), notice), 1);
    });
    EXPECT_EQ(records::unreadableFiles(path).size(), 1) << "set aside";
    restart([&](AppModel &m) {
        EXPECT_EQ(m.safetyMode(), SafetyMode::askBeforeActions) << "still, after a restart";
        EXPECT_FALSE(test::chatTexts(m).contains(notice)) << "told once";
        // The choice is made in the second run and checked in the third, so it has to pass through
        // the new file.
        m.setSafetyMode(SafetyMode::autopilotSafe);
    });
    restart([&](AppModel &m) {
        EXPECT_EQ(m.safetyMode(), SafetyMode::autopilotSafe) << "the user's choice holds";
        EXPECT_FALSE(test::chatTexts(m).contains(notice));
    });

    // Succeeds only if an ordinary file stands at the path, which also shows that the folder was
    // replaced.
    ASSERT_TRUE(QFile::remove(path));
    spoil();
    restart([&](AppModel &m) {
        EXPECT_EQ(m.safetyMode(), SafetyMode::askBeforeActions);
        // The notice belongs to each new loss, so having been told once before does not silence
        // it.
        EXPECT_EQ(std::ranges::count(test::chatTexts(m), notice), 1) << "unreadable again, told again";
    });
}

// The settings file of the desktop counts as unreadable when it is there but cannot be
// read, as the double plays it; a missing file is a first launch.
TEST(SettingsFile, ThereButUnreadableIsToldApartFromMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Nothing exists at this path, and that counts as readable: there is no earlier choice that
    // could be hidden.
    EXPECT_TRUE(SettingsDefaults(dir.filePath(u"missing.conf"_s)).isReadable());
    {
        // The block ends before the file is opened again, so the value has been written by then.
        SettingsDefaults written(dir.filePath(u"written.conf"_s));
        saveSafetyMode(written, SafetyMode::askBeforeActions);
    }
    SettingsDefaults reread(dir.filePath(u"written.conf"_s));
    EXPECT_TRUE(reread.isReadable());
    EXPECT_EQ(loadSafetyMode(reread), SafetyMode::askBeforeActions);
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"folder.conf"_s));
    SettingsDefaults folder(dir.filePath(u"folder.conf"_s));
    EXPECT_FALSE(folder.isReadable());
    // Nothing could be read here, yet the answer is to ask, the same as when that mode was stored.
    EXPECT_EQ(loadSafetyMode(folder), SafetyMode::askBeforeActions);
}
