/*
 * Checks how the list of social connector profiles is stored, merged with the built-in ones, and
 * joined with credentials from the keychain, and how the service functions turn a profile into a
 * status or a text. The store tests put a list into in-memory defaults, load it through a
 * Fixture's store and compare the result with the built-ins. Plain load works from the defaults
 * alone, while loadWithCredentials and storeCredentials are awaited because they go through the
 * keychain. A fake secret store stands behind that keychain, so it has to be planted or made to
 * fail before the call under test.
 */
#include "platform/DefaultsRecords.h"
#include "services/SocialConnectorService.h"
#include "services/SocialConnectorStore.h"

#include "support/Coro.h"
#include "support/FakeSecretStore.h"
#include "support/LogCapture.h"
#include "support/MemoryDefaults.h"
#include "support/ModelHarness.h"
#include "support/StoredLists.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using test::await;
using test::FakeSecretStore;

namespace {

using SocialProfile = SocialConnectorProfile;
using SocialStatus = SocialProfile::Status;
const QString socialKey = SocialConnectorStore::kDefaultsKey;
const QString service = KeychainService::applicationService();
// Both halves of this address are search markers. Stored bytes are searched for "hooks.example"
// and log messages for "secretpart", and those checks expect no hit, so changing the address
// without changing them would let them pass whatever the code does.
const QString hook = u"https://hooks.example.invalid/services/T000/B000/secretpart"_s;

using test::ids;

// The order counts as much as the ids: the tests below reach into the list by position, with
// telegram at 0, slack at 2 and discord at 3, and a loaded list must start with these five in this
// order.
const QStringList socialBuiltInIds{u"telegram"_s, u"whatsapp"_s, u"slack"_s, u"discord"_s, u"email"_s};

// Gives a paused, switched-off profile with no webhook address. The values go in by position, so
// two strings or two flags that changed places in the struct would still compile here and only
// show up as failing checks. The platform stays discord even when the id passed in is a built-in
// one such as slack.
SocialProfile customSocial(QString id, QString name = u"Team chat"_s)
{
    return SocialProfile{std::move(id), SocialProfile::Platform::discord, std::move(name), SocialStatus::paused, false, QString(),
                   true, u"#general"_s, u"notes"_s};
}

void plantSocial(test::MemoryDefaults &defaults, const QList<SocialProfile> &profiles)
{
    test::plantList(defaults, socialKey, profiles);
}

// The members are built from top to bottom and destroyed in reverse. The keychain takes the
// secrets and the clock, and the store takes the defaults and the keychain, so each must stay
// below what it is given.
struct Fixture {
    test::MemoryDefaults defaults;
    FakeSecretStore secrets;
    ManualClock clock;
    KeychainService keychain{secrets, service, clock};
    SocialConnectorStore store{defaults, socialKey, keychain};
};

TEST(SocialConnectors, BuiltInsAndTheirStatusText)
{
    const auto &builtIns = SocialProfile::defaults();
    EXPECT_EQ(ids(builtIns), socialBuiltInIds);
    const SocialStatus expected[] = {SocialStatus::needsSetup, SocialStatus::planned, SocialStatus::needsSetup, SocialStatus::needsSetup,
                               SocialStatus::planned};
    // The position i is also cast to a platform, which ties the order of the built-in list to the
    // order of the enumerators. A new built-in needs a place in both, a row in expected and a
    // higher bound here.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(builtIns[i].status, expected[i]);
        EXPECT_FALSE(builtIns[i].isEnabled);
        EXPECT_FALSE(builtIns[i].botTokenSaved);
        EXPECT_TRUE(builtIns[i].webhookURL.isEmpty());
        EXPECT_TRUE(builtIns[i].allowedDestination.isEmpty());
        EXPECT_EQ(builtIns[i].platform, SocialProfile::Platform(i));
    }
    EXPECT_EQ(toText(builtIns[1].platform), u"WhatsApp"_s);
    EXPECT_EQ(builtIns[0].notes,
              u"Use for remote approval prompts and task-complete notifications. Bot token stays in keyring."_s);
    EXPECT_EQ(SocialConnectorService::statusReport(builtIns),
              u"No social connector is enabled. Telegram, WhatsApp, Slack, Discord, and Email stay off until you "
              "configure and enable them."_s);
}

TEST(SocialConnectors, StatusTextHasOneLinePerSwitchedOnProfile)
{
    QList<SocialProfile> list = SocialProfile::defaults();
    list[0].isEnabled = true;
    list[0].status = SocialStatus::connected;
    list[0].allowedDestination = u"@me"_s;
    // Discord is switched on while its status and destination stay as built in, which shows that
    // the flag alone decides whether a profile gets a line.
    list[3].isEnabled = true;
    list[4].isEnabled = true;
    // A destination of two spaces is printed as it stands, so the last line ends in three spaces:
    // the separator and these two. The words "not set" are kept for an empty destination.
    list[4].allowedDestination = u"  "_s;
    EXPECT_EQ(SocialConnectorService::statusReport(list),
              u"- Telegram: Connected, destination @me\n- Discord: Needs setup, destination not set\n"
              "- Email: Planned, destination   "_s);
}

TEST(SocialConnectors, LocalCheck)
{
    struct Case {
        SocialStatus status;
        QString webhook;
        bool secret;
        QString destination;
        SocialStatus expected;
    };
    // A profile comes out connected when its destination is not blank and it has either a saved
    // secret or a webhook that reads as an address. The second row passes without a secret because
    // the blanks around the address are ignored, and the fifth fails because "not an address" does
    // not count. The status held before does not help, so a connected profile without a
    // destination drops to needsSetup. Planned is the exception and stays planned even with
    // everything filled in.
    const Case cases[] = {
        {SocialStatus::needsSetup, QString(), true, u"@me"_s, SocialStatus::connected},
        {SocialStatus::needsSetup, u" https://hooks.example.invalid/x "_s, false, u"#ops"_s, SocialStatus::connected},
        {SocialStatus::connected, u"https://hooks.example.invalid/x"_s, true, QString(), SocialStatus::needsSetup},
        {SocialStatus::paused, QString(), true, u" \n "_s, SocialStatus::needsSetup},
        {SocialStatus::available, u"not an address"_s, false, u"#ops"_s, SocialStatus::needsSetup},
        {SocialStatus::planned, u"https://hooks.example.invalid/x"_s, true, u"me@example.invalid"_s, SocialStatus::planned},
    };
    for (const Case &c : cases) {
        // Each row runs with the profile off and on and expects the same answer, so the check may
        // not depend on the switch.
        for (bool on : {false, true}) {
            SocialProfile p = customSocial(u"x"_s);
            p.status = c.status;
            p.webhookURL = c.webhook;
            p.botTokenSaved = c.secret;
            p.allowedDestination = c.destination;
            p.isEnabled = on;
            EXPECT_EQ(SocialConnectorService::validationStatus(p), c.expected) << c.destination.toStdString();
        }
    }
}

TEST(SocialConnectors, LoadLaysTheStoredListOverTheBuiltIns)
{
    {
        Fixture f;
        EXPECT_EQ(f.store.load(), SocialProfile::defaults());
        // An empty stored list means the same as no stored list: the built-ins are laid under
        // whatever was read, so a load cannot come back empty.
        plantSocial(f.defaults, {});
        EXPECT_EQ(f.store.load(), SocialProfile::defaults());
    }
    {
        Fixture f;
        // The stored order new, slack, slack loads as the five built-ins followed by new. The
        // first slack entry replaces the built-in at position 2, the second is dropped as a
        // duplicate, and the unknown id goes to the end.
        plantSocial(f.defaults, {customSocial(u"new"_s), customSocial(u"slack"_s, u"First Slack"_s), customSocial(u"slack"_s, u"Later"_s)});
        const auto loaded = f.store.load();
        EXPECT_EQ(ids(loaded), (socialBuiltInIds + QStringList{u"new"_s}));
        EXPECT_EQ(loaded[2].displayName, u"First Slack"_s);
        EXPECT_EQ(loaded[0], SocialProfile::defaults()[0]);
        EXPECT_TRUE(f.secrets.calls().isEmpty()) << "loading never looks at the keychain";
    }
}

TEST(SocialConnectors, StoredFormHasEveryKeyButNeverTheWebhookAddress)
{
    Fixture f;
    QList<SocialProfile> list = SocialProfile::defaults();
    list[2].webhookURL = hook;
    list[2].allowedDestination = u"#ops"_s;
    list[2].status = SocialStatus::connected;
    list[2].isEnabled = true;
    f.store.save(list);

    const QByteArray raw = f.defaults.data(socialKey).value;
    EXPECT_FALSE(raw.contains("hooks.example")) << raw.toStdString();
    const QJsonObject slack = json::parseArray(raw).value()[2].toObject();
    // The webhook key is written with an empty value rather than left out, because a stored entry
    // without it is treated as unreadable, as the next test shows.
    EXPECT_EQ(slack.keys().size(), 9);
    EXPECT_EQ(slack.value(u"webhookURL"_s).toString(), QString());
    EXPECT_EQ(slack.value(u"status"_s).toString(), u"Connected"_s);
    EXPECT_EQ(slack.value(u"platform"_s).toString(), u"Slack"_s);

    QList<SocialProfile> expected = list;
    expected[2].webhookURL.clear();
    EXPECT_EQ(f.store.load(), expected);
}

TEST(SocialConnectors, AnUnreadableStoredListGivesTheBuiltInsAndIsKept)
{
    // Starts from an entry that reads well and spoils one thing in it, so a rejected list can be
    // blamed on that change. Names are matched exactly, which is why "connected" fails where
    // "Connected" is the stored form, and the number 1 is not taken for a flag.
    const auto variant = [](auto change) {
        QJsonObject o = customSocial(u"x"_s).toJson();
        change(o);
        return json::toBytes(QJsonArray{o});
    };
    const QByteArray unreadable[] = {
        variant([](QJsonObject &o) { o.insert(u"platform"_s, u"Signal"_s); }),
        variant([](QJsonObject &o) { o.insert(u"status"_s, u"connected"_s); }),
        variant([](QJsonObject &o) { o.remove(u"botTokenSaved"_s); }),
        variant([](QJsonObject &o) { o.remove(u"webhookURL"_s); }),
        variant([](QJsonObject &o) { o.insert(u"isEnabled"_s, 1); }),
    };
    for (const QByteArray &value : unreadable) {
        Fixture f;
        f.defaults.setData(socialKey, value);
        EXPECT_EQ(f.store.load(), SocialProfile::defaults()) << value.toStdString();
        EXPECT_EQ(test::newestKeptAside(f.defaults, socialKey), DefaultsValue(value));
    }
}

// The list was read twice at every start and each read kept a copy of the same value: two
// copies after the first start, four after the second, without end.
TEST(SocialConnectors, AnUnreadableListIsKeptAsideOnceWhateverReadsItAndHowOften)
{
    test::ModelHarness h;
    const QByteArray unreadable = "[{\"id\":\"slack\",\"platform\":\"Signal\"}]";
    h.defaults.setData(socialKey, unreadable);
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        AppModel &m = h.start();
        EXPECT_EQ(ids(m.socialConnectors()), socialBuiltInIds);
        EXPECT_EQ(test::keptAside(h.defaults, socialKey), QList<DefaultsValue>{unreadable});
        h.destroyModel();
    }
    // Another unreadable value is another copy.
    const QByteArray other = "not json";
    h.defaults.setData(socialKey, other);
    h.start();
    EXPECT_EQ(test::keptAside(h.defaults, socialKey), (QList<DefaultsValue>{unreadable, other}));
}

TEST(SocialConnectors, StartReadsTheSecretFlagAndWebhookFromTheKeychain)
{
    Fixture f;
    QList<SocialProfile> stored = SocialProfile::defaults();
    stored[0].allowedDestination = u"@me"_s;
    stored[0].isEnabled = true;
    stored[2].allowedDestination = u"#ops"_s;
    stored[3].botTokenSaved = true; // stale: no secret is saved for it
    stored[3].status = SocialStatus::connected;
    f.store.save(stored);
    const QByteArray before = f.defaults.data(socialKey).value;
    // A bot token is filed under "social-" and the profile id, a webhook address under
    // "social-webhook-" and the id. Telegram gets a token and Slack an address, so each of the two
    // ways to become connected is covered.
    f.secrets.plant(service, u"social-telegram"_s, "123:abc");
    f.secrets.plant(service, u"social-webhook-slack"_s, hook.toUtf8());

    const auto profiles = await(f.store.loadWithCredentials());
    EXPECT_TRUE(profiles[0].botTokenSaved);
    EXPECT_TRUE(profiles[0].isEnabled);
    EXPECT_EQ(profiles[0].status, SocialStatus::connected);
    EXPECT_EQ(profiles[2].webhookURL, hook);
    EXPECT_EQ(profiles[2].status, SocialStatus::connected);
    EXPECT_FALSE(profiles[3].botTokenSaved);
    EXPECT_EQ(profiles[3].status, SocialStatus::needsSetup);
    EXPECT_EQ(profiles[1].status, SocialStatus::planned);
    EXPECT_EQ(f.defaults.data(socialKey).value, before) << "the refreshed values are not saved at start";
}

// The built-ins as an older list stored them, with Discord's address in the clear.
QJsonArray withAddressInTheClear()
{
    QJsonArray stored;
    for (const SocialProfile &p : SocialProfile::defaults()) {
        QJsonObject o = p.toJson();
        if (p.id == u"discord"_s)
            o.insert(u"webhookURL"_s, hook);
        stored.append(o);
    }
    return stored;
}

TEST(SocialConnectors, StartMovesAWebhookAddressHeldInTheClearIntoTheKeychain)
{
    Fixture f;
    const QJsonArray stored = withAddressInTheClear();
    f.defaults.setData(socialKey, json::toBytes(stored));

    const auto profiles = await(f.store.loadWithCredentials());
    EXPECT_EQ(profiles[3].webhookURL, hook);
    EXPECT_EQ(f.secrets.item(service, u"social-webhook-discord"_s), hook.toUtf8());
    EXPECT_FALSE(f.defaults.data(socialKey).value.contains("hooks.example"));

    // Without a keychain the address stays where it was, so it is not lost.
    Fixture locked;
    locked.defaults.setData(socialKey, json::toBytes(stored));
    locked.secrets.setState(FakeSecretStore::State::noService);
    const auto kept = await(locked.store.loadWithCredentials());
    EXPECT_EQ(kept[3].webhookURL, hook);
    EXPECT_FALSE(kept[0].botTokenSaved);
    EXPECT_EQ(locked.defaults.data(socialKey).value, json::toBytes(stored));
}

TEST(SocialConnectors, AnAddressTheKeychainCannotTakeStaysAndIsLoggedWithoutItself)
{
    const QJsonArray stored = withAddressInTheClear();
    // The two cases fail at different steps, and the logged reason tells them apart: with no
    // keychain the read already fails, while a refused add lets the read pass and stops the write.
    // In both the address must still reach the profile and the stored bytes must not change.
    const struct {
        const char *what;
        std::function<void(FakeSecretStore &)> fail;
        QString reason;
    } cases[] = {
        {"no keychain", [](FakeSecretStore &s) { s.setState(FakeSecretStore::State::noService); },
         u"could not be read"_s},
        {"a refused write", [](FakeSecretStore &s) { s.failNextAdd(SecretStore::failure); }, u"refused"_s},
    };
    for (const auto &c : cases) {
        Fixture f;
        f.defaults.setData(socialKey, json::toBytes(stored));
        c.fail(f.secrets);
        test::LogCapture log;
        EXPECT_EQ(await(f.store.loadWithCredentials())[3].webhookURL, hook) << c.what;
        EXPECT_EQ(f.defaults.data(socialKey).value, json::toBytes(stored)) << c.what;
        EXPECT_TRUE(log.hasWarning(u"tavro.connectors"_s, {u"discord"_s, c.reason})) << c.what;
        EXPECT_FALSE(log.anyMessageHolds(u"secretpart"_s)) << c.what;
    }
}

TEST(SocialConnectors, EditingCredentialsSavesThemInTheKeychain)
{
    Fixture f;
    auto edited = await(f.store.storeCredentials(SocialProfile::defaults()[0], u"  "_s + hook + u"\n"_s, u"  123:abc \n"_s));
    EXPECT_FALSE(edited.errors.webhook);
    EXPECT_FALSE(edited.errors.secret);
    EXPECT_EQ(edited.profile.webhookURL, hook);
    EXPECT_TRUE(edited.profile.botTokenSaved);
    EXPECT_EQ(f.secrets.item(service, u"social-telegram"_s), QByteArray("123:abc"));
    EXPECT_EQ(f.secrets.item(service, u"social-webhook-telegram"_s), hook.toUtf8());

    // An empty secret field leaves the saved secret; an emptied address clears it.
    edited = await(f.store.storeCredentials(edited.profile, QString(), u" "_s));
    EXPECT_FALSE(edited.errors.webhook);
    EXPECT_TRUE(edited.profile.webhookURL.isEmpty());
    EXPECT_EQ(f.secrets.item(service, u"social-telegram"_s), QByteArray("123:abc"));
    EXPECT_EQ(f.secrets.item(service, u"social-webhook-telegram"_s), QByteArray());

    // A keychain that refuses leaves the profile as it was and says why.
    const SocialProfile slack = SocialProfile::defaults()[2];
    // Both fields are sent to a locked keychain and both errors must come back, so the first
    // refusal may not hide the second. Comparing the whole profile also catches a flag or address
    // set before its write had succeeded.
    f.secrets.setState(FakeSecretStore::State::locked);
    edited = await(f.store.storeCredentials(slack, hook, u"xoxb"_s));
    ASSERT_TRUE(edited.errors.webhook);
    ASSERT_TRUE(edited.errors.secret);
    EXPECT_EQ(*edited.errors.secret, KeychainError::unexpectedStatus(SecretStore::locked));
    EXPECT_EQ(edited.profile, slack);
}

TEST(SocialConnectors, AMaskedWebhookAddressShowsOnlyItsHost)
{
    // Scheme and host stay readable and the path, where such an address keeps its secret, becomes
    // an ellipsis. Text that has no host to show must not be echoed, since a token pasted into the
    // wrong field would then appear on screen.
    EXPECT_EQ(SocialConnectorService::maskedAddress(hook), u"https://hooks.example.invalid/…"_s);
    EXPECT_EQ(SocialConnectorService::maskedAddress(u" "_s), u"not set"_s);
    EXPECT_FALSE(SocialConnectorService::maskedAddress(u"secret-token-123"_s).contains(u"secret"_s));
}

} // namespace
