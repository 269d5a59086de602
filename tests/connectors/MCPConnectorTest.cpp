/*
 * Checks connector profiles from their stored form to the status text shown to the user. Some
 * tests put a list into in-memory defaults and let MCPConnectorStore lay it over the built-in
 * profiles; others pass profiles straight to MCPConnectorService for its report and its local
 * check. Several address the built-ins by index and so rest on their fixed order.
 */
#include "platform/DefaultsRecords.h"
#include "services/MCPConnectorService.h"
#include "services/MCPConnectorStore.h"

#include "support/MemoryDefaults.h"
#include "support/StoredLists.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using Profile = MCPConnectorProfile;
const QString key = MCPConnectorStore::kDefaultsKey;

using test::ids;

// Index 0 is filesystem, 1 linear, 2 github, 3 n8n and 4 custom-local; a new or moved built-in
// shifts the indexes used in the tests below.
const QStringList builtInIds{u"filesystem"_s, u"linear"_s, u"github"_s, u"n8n"_s, u"custom-local"_s};

// A readable profile that differs from the built-ins by being switched on, with a failed status
// and no tool lists. The fields are given by position, so a change to their order in
// MCPConnectorProfile has to be followed here.
Profile custom(QString id, QString name = u"Mine"_s)
{
    return Profile{std::move(id), std::move(name), u"sub"_s, Profile::Transport::sse, QString(),
                   u"http://127.0.0.1:9000/sse"_s, true, Profile::Status::failed, Profile::Risk::low, u"n"_s,
                   std::nullopt, std::nullopt};
}

void plant(test::MemoryDefaults &defaults, const QList<Profile> &profiles)
{
    test::plantList(defaults, key, profiles);
}

TEST(MCPConnectors, BuiltInsComeInTheirOrderAllOff)
{
    const auto &builtIns = Profile::defaults();
    EXPECT_EQ(ids(builtIns), builtInIds);
    for (const Profile &p : builtIns)
        EXPECT_FALSE(p.isEnabled) << p.id.toStdString();
    EXPECT_EQ(builtIns[0].status, Profile::Status::planned);
    EXPECT_EQ(builtIns[0].command, u"mcp-server-filesystem"_s);
    EXPECT_EQ(builtIns[0].enabledTools, (QStringList{u"list_files"_s, u"read_file"_s}));
    EXPECT_EQ(builtIns[2].risk, Profile::Risk::high);
    EXPECT_EQ(builtIns[3].transport, Profile::Transport::http);
    EXPECT_EQ(builtIns[3].endpoint, u"http://127.0.0.1:5678/mcp"_s);
    EXPECT_EQ(builtIns[4].endpoint, u"http://127.0.0.1:3000/mcp"_s);
    // Compares an optional with a list, so this passes for a present but empty list and fails for
    // an absent one.
    EXPECT_EQ(builtIns[4].availableTools, QStringList{});
    EXPECT_EQ(builtIns[4].notes,
              u"Foundation connector for local MCP servers. Protocol execution will be wired in a later layer."_s);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(builtIns[i].status, Profile::Status::needsConfiguration);
    EXPECT_EQ(toText(Profile::Status::needsConfiguration), u"Needs setup"_s);
    EXPECT_EQ(allCases<Profile::Transport>().size(), 3u);
}

TEST(MCPConnectors, StatusTextOfTheBuiltIns)
{
    EXPECT_EQ(MCPConnectorService::statusReport(Profile::defaults()),
              u"MCP connector foundation is installed.\n\nEnabled connectors:\nNo MCP connectors are enabled yet."
              "\n\nPlanned connectors visible in Settings: Local Files\n\nTavro will still ask before any connector "
              "can read, write, post, change accounts, or trigger external workflows."_s);
}

TEST(MCPConnectors, StatusTextListsEnabledAndPlannedProfiles)
{
    // Being listed as enabled depends on isEnabled and not on status, while the planned line goes
    // by status. Local Files meets both conditions and appears twice.
    QList<Profile> list = Profile::defaults();
    list[0].isEnabled = true; // planned and on: listed in both places
    list[2].isEnabled = true; // on although its check failed
    list[2].status = Profile::Status::needsConfiguration;
    const QString report = MCPConnectorService::statusReport(list);
    EXPECT_TRUE(report.contains(u"Enabled connectors:\n- Local Files: stdio, risk Medium\n- GitHub: stdio, risk High"
                                "\n\nPlanned connectors visible in Settings: Local Files\n\n"_s))
        << report.toStdString();

    list[0].status = Profile::Status::available;
    list.append(custom(u"x"_s, u"Extra"_s));
    list.last().status = Profile::Status::planned;
    list.append(custom(u"y"_s, u"Other"_s));
    list.last().status = Profile::Status::planned;
    EXPECT_TRUE(MCPConnectorService::statusReport(list).contains(u"Settings: Extra, Other\n\n"_s));

    for (Profile &p : list)
        if (p.status == Profile::Status::planned)
            p.status = Profile::Status::available;
    // With no planned profile the sentence stays and its list is simply empty, unlike the enabled
    // section, which has its own text for that case.
    EXPECT_TRUE(MCPConnectorService::statusReport(list).contains(u"Settings: \n\nTavro will still ask"_s));
}

TEST(MCPConnectors, LoadLaysTheStoredListOverTheBuiltIns)
{
    {
        test::MemoryDefaults defaults;
        // Nothing stored and a stored empty list come to the same result: a built-in cannot be
        // removed by leaving it out.
        EXPECT_EQ(MCPConnectorStore(defaults, key).load(), Profile::defaults());
        plant(defaults, {});
        EXPECT_EQ(MCPConnectorStore(defaults, key).load(), Profile::defaults());
    }
    {
        // Only a changed built-in: it keeps its place and is taken whole.
        test::MemoryDefaults defaults;
        Profile github = custom(u"github"_s, u"My GitHub"_s);
        plant(defaults, {github});
        const auto loaded = MCPConnectorStore(defaults, key).load();
        EXPECT_EQ(ids(loaded), builtInIds);
        EXPECT_EQ(loaded[2], github);
        EXPECT_EQ(loaded[0], Profile::defaults()[0]);
    }
    {
        // New identities follow the built-ins in stored order; a repeated identity keeps
        // its first profile, also among the built-ins.
        test::MemoryDefaults defaults;
        Profile firstLinear = custom(u"linear"_s, u"First"_s);
        Profile secondLinear = custom(u"linear"_s, u"Second"_s);
        // Five stored entries become one replacement and two additions: the first linear takes
        // index 1, b and a follow at 5 and 6, and the second linear and Dup are dropped.
        plant(defaults, {custom(u"b"_s), firstLinear, custom(u"a"_s), secondLinear, custom(u"b"_s, u"Dup"_s)});
        const auto loaded = MCPConnectorStore(defaults, key).load();
        EXPECT_EQ(ids(loaded), (builtInIds + QStringList{u"b"_s, u"a"_s}));
        EXPECT_EQ(loaded[1].name, u"First"_s);
        EXPECT_EQ(loaded[5].name, u"Mine"_s);
    }
}

TEST(MCPConnectors, SavedProfilesLoadBackEqual)
{
    test::MemoryDefaults defaults;
    MCPConnectorStore store(defaults, key);
    QList<Profile> list = Profile::defaults();
    list[1].isEnabled = true;
    list[1].status = Profile::Status::enabled;
    // The built-in has an empty list here. Absent has to survive the round trip as absent, which
    // would fail if load filled gaps from the built-in.
    list[4].availableTools = std::nullopt;
    list.append(custom(u"extra"_s));
    store.save(list);
    EXPECT_EQ(store.load(), list);

    const QJsonArray stored = json::parseArray(defaults.data(key).value).value();
    const QJsonObject extra = stored.last().toObject();
    EXPECT_FALSE(extra.contains(u"availableTools"_s));
    EXPECT_EQ(extra.value(u"transport"_s).toString(), u"sse"_s);
    EXPECT_EQ(extra.value(u"status"_s).toString(), u"Failed"_s);
    EXPECT_EQ(stored[1].toObject().value(u"status"_s).toString(), u"Enabled"_s);
    EXPECT_EQ(stored[0].toObject().value(u"enabledTools"_s).toArray().size(), 2);
}

TEST(MCPConnectors, NullToolListsReadAsAbsent)
{
    QJsonObject o = custom(u"x"_s).toJson();
    // custom() has no tool lists, so toJson wrote no such key and this adds an explicit null. The
    // unknown key shows that extra fields do not make a profile unreadable.
    o.insert(u"availableTools"_s, QJsonValue::Null);
    o.insert(u"unknownKey"_s, 3);
    const auto read = Profile::fromJson(o);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->availableTools, std::nullopt);
}

TEST(MCPConnectors, AnUnreadableStoredListGivesTheBuiltInsAndIsKept)
{
    // Builds a list of one readable built-in and one profile spoiled in a single field, so only
    // that field can cause the rejection, and one bad entry is seen to discard the whole list.
    const auto withField = [](const char *field, QJsonValue value) {
        QJsonObject o = custom(u"x"_s).toJson();
        o.insert(QString::fromUtf8(field), value);
        return json::toBytes(QJsonArray{Profile::defaults()[0].toJson(), o});
    };
    // Enum texts have to match exactly, case included: "HTTP" is refused as a transport and "low"
    // as a risk. A tool list holding a number is refused too, and {} is valid JSON but not an
    // array.
    const QByteArray unreadable[] = {
        withField("status", u"Broken"_s),  withField("transport", u"HTTP"_s), withField("risk", u"low"_s),
        withField("isEnabled", u"yes"_s),  withField("command", QJsonValue::Null),
        withField("enabledTools", QJsonArray{1}), QByteArray("not json"), QByteArray("{}"),
    };
    for (const QByteArray &value : unreadable) {
        test::MemoryDefaults defaults;
        defaults.setData(key, value);
        EXPECT_EQ(MCPConnectorStore(defaults, key).load(), Profile::defaults()) << value.toStdString();
        EXPECT_EQ(test::newestKeptAside(defaults, key), DefaultsValue(value));
        EXPECT_EQ(defaults.data(key).value, value) << "loading never rewrites the stored list";
    }
    test::MemoryDefaults defaults;
    // The type of the stored value matters as well: an empty array kept as text instead of data
    // counts as unreadable and is set aside as text.
    defaults.setText(key, u"[]"_s);
    EXPECT_EQ(MCPConnectorStore(defaults, key).load(), Profile::defaults());
    EXPECT_EQ(test::newestKeptAside(defaults, key), DefaultsValue(u"[]"_s));
}

TEST(MCPConnectors, LocalCheck)
{
    struct Case {
        Profile::Transport transport;
        QString command;
        QString endpoint;
        Profile::Status expected;
    };
    using T = Profile::Transport;
    using S = Profile::Status;
    // stdio is judged by its command and the other two by their endpoint, ignoring surrounding
    // blanks; the other field plays no part, as with "cmd" under sse. The .invalid domain is
    // reserved and never resolves, so its success shows that the check does not depend on reaching
    // the server.
    const Case cases[] = {
        {T::stdio, u"github-mcp-server"_s, QString(), S::enabled},
        {T::stdio, u"  \t "_s, u"http://127.0.0.1/mcp"_s, S::needsConfiguration},
        {T::stdio, u"\n"_s, QString(), S::needsConfiguration},
        {T::http, QString(), u"  http://127.0.0.1:3000/mcp \n"_s, S::enabled},
        {T::sse, u"cmd"_s, QString(), S::needsConfiguration},
        {T::http, QString(), u"not an address"_s, S::needsConfiguration},
        {T::sse, QString(), u"https://example.invalid/sse"_s, S::enabled},
    };
    for (const Case &c : cases) {
        // Each case runs twice, once off with status failed and once on with status enabled, to
        // show that neither value affects the result.
        for (bool on : {false, true}) {
            Profile p = custom(u"x"_s);
            p.transport = c.transport;
            p.command = c.command;
            p.endpoint = c.endpoint;
            p.isEnabled = on;
            p.status = on ? S::enabled : S::failed;
            EXPECT_EQ(MCPConnectorService::validationStatus(p), c.expected)
                << c.command.toStdString() << "|" << c.endpoint.toStdString();
        }
    }
}

} // namespace
