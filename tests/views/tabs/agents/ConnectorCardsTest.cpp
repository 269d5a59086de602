#include "AgentsTabFixture.h"

#include "views/tabs/agents/AgentsMCPConnectorsCard.h"
#include "views/tabs/agents/AgentsSocialConnectorsCard.h"
#include "views/components/HealthRow.h"
#include "views/components/StatusDot.h"
#include "views/components/SymbolView.h"
#include "views/tabs/TabTestSupport.h"

#include <QAccessible>
#include <QLineEdit>

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {
namespace {

MCPConnectorProfile mcpProfile(const QString &id, MCPConnectorProfile::Risk risk, std::optional<QStringList> tools)
{
    MCPConnectorProfile p;
    p.id = id;
    p.name = u"Server "_s + id;
    p.subtitle = u"Local tools"_s;
    p.transport = MCPConnectorProfile::Transport::stdio;
    p.risk = risk;
    p.notes = u"Notes of "_s + id;
    p.enabledTools = std::move(tools);
    return p;
}

class McpCardTest : public AgentsTabTest {
protected:
    AgentsMCPConnectorsCard &card() { return *view->mcpCard(); }
};

TEST_F(McpCardTest, RowsShowRiskTransportNotesAndEnabledTools)
{
    start();
    using Risk = MCPConnectorProfile::Risk;
    const QList<MCPConnectorProfile> profiles{
        mcpProfile(u"a"_s, Risk::low, std::nullopt),
        mcpProfile(u"b"_s, Risk::medium, QStringList{}),
        mcpProfile(u"c"_s, Risk::high, QStringList{u"find_issues"_s, u"get_issue"_s}),
    };
    set<AppModel::Field::mcpConnectors>(profiles);
    set<AppModel::Field::mcpStatusText>(u"No MCP connector is enabled."_s);
    showTab();

    EXPECT_EQ(card().statusLabel()->text(), u"No MCP connector is enabled."_s);
    EXPECT_EQ(card().statusLabel()->maximumLines(), 0);
    ASSERT_EQ(card().rowKeys(), (QList<QString>{u"a"_s, u"b"_s, u"c"_s}));
    const struct {
        QString id, symbol, detail;
        NamedColor color;
        bool toolsShown;
    } expected[] = {
        {u"a"_s, u"link.circle"_s, u"Local tools \u2022 stdio \u2022 risk Low"_s, NamedColor::green, false},
        {u"b"_s, u"point.3.connected.trianglepath.dotted"_s, u"Local tools \u2022 stdio \u2022 risk Medium"_s,
         NamedColor::orange, false},
        {u"c"_s, u"exclamationmark.shield"_s, u"Local tools \u2022 stdio \u2022 risk High"_s, NamedColor::red, true},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.id.toStdString());
        AgentsMCPConnectorRow *row = card().row(e.id);
        EXPECT_EQ(row->riskView()->symbol(), e.symbol);
        EXPECT_EQ(row->riskView()->color(), ViewColor(e.color));
        EXPECT_EQ(row->detailLabel()->text(), e.detail);
        EXPECT_EQ(row->notesLabel()->text(), u"Notes of "_s + e.id);
        EXPECT_EQ(row->toolsLabel()->isVisible(), e.toolsShown);
        EXPECT_EQ(row->checkButton()->symbol(), u"checkmark.seal"_s);
        EXPECT_TRUE(row->checkButton()->toolTip().isEmpty());
    }
    EXPECT_EQ(card().row(u"c"_s)->toolsLabel()->text(), u"Enabled tools: find_issues, get_issue"_s);
    EXPECT_EQ(card().row(u"c"_s)->toolsLabel()->textColor(), ViewColor(ColorRole::accent));
}

// The status word's colour says whether the connector is on, not what its status is.
TEST_F(McpCardTest, TheStatusWordIsGreenWhileOnWhateverTheStatus)
{
    start();
    MCPConnectorProfile p = mcpProfile(u"x"_s, MCPConnectorProfile::Risk::low, std::nullopt);
    p.status = MCPConnectorProfile::Status::available;
    set<AppModel::Field::mcpConnectors>(QList<MCPConnectorProfile>{p});
    showTab();
    AgentsMCPConnectorRow *row = card().row(u"x"_s);
    EXPECT_EQ(row->statusLabel()->text(), u"Available"_s);
    EXPECT_EQ(row->statusLabel()->textColor(), ViewColor(ColorRole::secondary));
    EXPECT_EQ(row->switchButton()->symbol(), u"power.circle"_s);

    p.isEnabled = true;
    p.status = MCPConnectorProfile::Status::needsConfiguration;
    set<AppModel::Field::mcpConnectors>(QList<MCPConnectorProfile>{p});
    EXPECT_EQ(card().row(u"x"_s), row);
    EXPECT_EQ(row->statusLabel()->text(), u"Needs setup"_s);
    EXPECT_EQ(row->statusLabel()->textColor(), ViewColor(NamedColor::green));
    EXPECT_EQ(row->switchButton()->symbol(), u"power.circle.fill"_s);
    EXPECT_EQ(row->checkButton()->symbol(), u"checkmark.seal"_s);
}

// A connector without a command does not validate: it stays off and the row keeps the
// validated status.
TEST_F(McpCardTest, ASwitchThatValidationRefusesLeavesTheRowOff)
{
    start();
    MCPConnectorProfile p = mcpProfile(u"bare"_s, MCPConnectorProfile::Risk::medium, std::nullopt);
    p.command = u"   "_s;
    p.status = MCPConnectorProfile::Status::needsConfiguration;
    set<AppModel::Field::mcpConnectors>(QList<MCPConnectorProfile>{p});
    showTab();

    click(card().row(u"bare"_s)->switchButton());
    if (!placeholderCalled("toggleMCPConnector")) {
        ASSERT_EQ(model->mcpConnectors().size(), 1);
        EXPECT_FALSE(model->mcpConnectors().first().isEnabled);
        EXPECT_EQ(model->mcpConnectors().first().status, MCPConnectorProfile::Status::needsConfiguration);
    }
    AgentsMCPConnectorRow *row = card().row(u"bare"_s);
    const MCPConnectorProfile &now = model->mcpConnectors().first();
    EXPECT_EQ(row->switchButton()->symbol(), now.isEnabled ? u"power.circle.fill"_s : u"power.circle"_s);
    EXPECT_EQ(row->statusLabel()->text(), toText(now.status));

    click(row->checkButton());
    EXPECT_TRUE(placeholderCalled("checkMCPConnector") ||
                std::ranges::any_of(model->logs(), [](const LocalLogEntry &e) {
                    return e.message.startsWith(u"Checked MCP connector Server bare: "_s);
                }));
}

TEST_F(McpCardTest, AnEmptyListShowsTheStatusParagraphAlone)
{
    start();
    set<AppModel::Field::mcpConnectors>(QList<MCPConnectorProfile>{});
    showTab();
    EXPECT_TRUE(card().rowKeys().isEmpty());
    EXPECT_TRUE(card().statusLabel()->isVisible());
}

class SocialCardTest : public AgentsTabTest {
protected:
    AgentsSocialConnectorsCard &card() { return *view->socialCard(); }
    SocialConnectorRow *row(const QString &id) { return card().row(id); }
    const SocialConnectorProfile &stored(const QString &id)
    {
        const auto it = std::ranges::find(model->socialConnectors(), id, &SocialConnectorProfile::id);
        EXPECT_NE(it, model->socialConnectors().end());
        return *it;
    }
};

TEST_F(SocialCardTest, TheFiveDefaultRowsWithSymbolsStatesAndTheNote)
{
    showTab();
    ASSERT_EQ(card().rowKeys(),
              (QList<QString>{u"telegram"_s, u"whatsapp"_s, u"slack"_s, u"discord"_s, u"email"_s}));
    const std::pair<QString, QString> symbols[] = {
        {u"telegram"_s, u"paperplane.fill"_s},   {u"whatsapp"_s, u"phone.bubble.left.fill"_s},
        {u"slack"_s, u"number"_s},               {u"discord"_s, u"bubble.left.and.bubble.right.fill"_s},
        {u"email"_s, u"envelope.fill"_s},
    };
    for (const auto &[id, symbol] : symbols) {
        EXPECT_EQ(row(id)->platformView()->symbol(), symbol);
        EXPECT_EQ(row(id)->platformView()->color(), ViewColor(ColorRole::accent));
        EXPECT_EQ(row(id)->switchButton()->symbol(), u"power.circle"_s);
    }
    EXPECT_EQ(row(u"slack"_s)->stateLabel()->text(), u"Needs setup \u2022 no secret saved"_s);
    EXPECT_EQ(row(u"email"_s)->stateLabel()->text(), u"Planned \u2022 no secret saved"_s);
    EXPECT_EQ(row(u"telegram"_s)->webhookField()->placeholderText(), u"Webhook URL or callback URL"_s);
    EXPECT_EQ(row(u"telegram"_s)->destinationField()->placeholderText(), u"Allowed chat, channel, phone, or email"_s);
    EXPECT_EQ(row(u"telegram"_s)->secretField()->placeholderText(), u"Bot token or API secret"_s);
    EXPECT_EQ(row(u"telegram"_s)->secretField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(row(u"telegram"_s)->saveButton()->text(), u"Save"_s);
    EXPECT_EQ(row(u"telegram"_s)->saveButton()->symbol(), u"lock.fill"_s);
    EXPECT_EQ(card().statusLabel()->text(), model->socialStatusText());
    EXPECT_EQ(card().noteLabel()->text(),
              u"Tavro will not send, post, or message externally without explicit confirmation. These connectors "
              u"are for approvals, notifications, and future remote command surfaces."_s);
    EXPECT_EQ(card().noteLabel()->textColor(), ViewColor(NamedColor::orange));
    EXPECT_GT(card().noteLabel()->y(), row(u"email"_s)->y());
}

// A saved secret shows as a state only; the fields are seeded from the profile when the
// row is made and then belong to the row.
TEST_F(SocialCardTest, FieldsAreSeededOnceAndTheSecretNeverShown)
{
    start();
    QList<SocialConnectorProfile> connectors = model->socialConnectors();
    connectors[0].webhookURL = u"https://hooks.example.test/a"_s;
    connectors[0].allowedDestination = u"@team"_s;
    connectors[0].botTokenSaved = true;
    connectors[0].isEnabled = true;
    connectors[0].status = SocialConnectorProfile::Status::connected;
    set<AppModel::Field::socialConnectors>(connectors);
    showTab();
    SocialConnectorRow *telegram = row(u"telegram"_s);
    EXPECT_EQ(telegram->webhookField()->text(), u"https://hooks.example.test/a"_s);
    EXPECT_EQ(telegram->destinationField()->text(), u"@team"_s);
    EXPECT_TRUE(telegram->secretField()->text().isEmpty());
    EXPECT_EQ(telegram->stateLabel()->text(), u"Connected \u2022 secret saved"_s);
    EXPECT_EQ(telegram->platformView()->color(), ViewColor(NamedColor::green));
    EXPECT_EQ(telegram->switchButton()->symbol(), u"power.circle.fill"_s);

    telegram->destinationField()->setText(u"  @typed  "_s);
    connectors[0].allowedDestination = u"@elsewhere"_s;
    connectors[0].status = SocialConnectorProfile::Status::paused;
    set<AppModel::Field::socialConnectors>(connectors);
    EXPECT_EQ(row(u"telegram"_s), telegram);
    EXPECT_EQ(telegram->destinationField()->text(), u"  @typed  "_s);
    EXPECT_EQ(telegram->stateLabel()->text(), u"Paused \u2022 secret saved"_s);
}

// The secret goes to the model's save and leaves the field at once, undo included; it
// reaches no log line, status text, message or accessibility value.
TEST_F(SocialCardTest, SaveWithASecretHandsItOnAndClearsTheField)
{
    start();
    showTab();
    const QString secret = u"fixture-secret-2231"_s;
    SocialConnectorRow *slack = row(u"slack"_s);
    slack->webhookField()->setText(u"  https://hooks.example.test/slack "_s);
    slack->destinationField()->setText(u" #ops "_s);
    slack->secretField()->setFocus();
    QTest::keyClicks(slack->secretField(), secret);
    ASSERT_EQ(slack->secretField()->text(), secret);

    click(slack->saveButton());
    for (int i = 0; i < 5; ++i)
        settle();
    EXPECT_TRUE(slack->secretField()->text().isEmpty());
    EXPECT_FALSE(slack->secretField()->isUndoAvailable());
    QTest::keyClick(slack->secretField(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(slack->secretField()->text().isEmpty());
    // The other fields keep the untrimmed texts as typed.
    EXPECT_EQ(slack->webhookField()->text(), u"  https://hooks.example.test/slack "_s);
    EXPECT_EQ(slack->destinationField()->text(), u" #ops "_s);

    if (!placeholderCalled("updateSocialConnector")) {
        const SocialConnectorProfile &p = stored(u"slack"_s);
        EXPECT_TRUE(p.botTokenSaved);
        EXPECT_EQ(p.allowedDestination, u"#ops"_s);
        EXPECT_EQ(p.status, SocialConnectorProfile::Status::connected);
        EXPECT_EQ(slack->stateLabel()->text(), u"Connected \u2022 secret saved"_s);
    }
    EXPECT_FALSE(log.anyMessageHolds(secret));
    EXPECT_FALSE(model->socialStatusText().contains(secret));
    for (const ChatMessage &m : model->messages())
        EXPECT_FALSE(m.content.contains(secret));
    for (const LocalLogEntry &e : model->logs())
        EXPECT_FALSE(e.message.contains(secret));
}

TEST_F(SocialCardTest, TheMaskedFieldNeverOffersItsTextToAccessibility)
{
    showTab();
    const QString secret = u"tg-fixture-secret-77"_s;
    QLineEdit *field = row(u"telegram"_s)->secretField();
    QTest::keyClicks(field, secret);
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(a11y, nullptr);
    EXPECT_FALSE(a11y->text(QAccessible::Value).contains(secret));
    EXPECT_FALSE(a11y->text(QAccessible::Name).contains(secret));
    if (QAccessibleTextInterface *text = a11y->textInterface()) {
        EXPECT_FALSE(text->text(0, int(secret.size())).contains(secret));
    }
}

// Without a secret the stored one stays; the model is still asked to store the rest.
TEST_F(SocialCardTest, SaveWithoutASecretKeepsTheSavedOne)
{
    start();
    QList<SocialConnectorProfile> connectors = model->socialConnectors();
    connectors[3].botTokenSaved = true;
    set<AppModel::Field::socialConnectors>(connectors);
    showTab();
    SocialConnectorRow *discord = row(u"discord"_s);
    discord->destinationField()->setText(u"#general"_s);
    QTest::keyClicks(discord->secretField(), u"   "_s);
    click(discord->saveButton());
    for (int i = 0; i < 5; ++i)
        settle();
    EXPECT_TRUE(discord->secretField()->text().isEmpty());
    if (!placeholderCalled("updateSocialConnector")) {
        const SocialConnectorProfile &p = stored(u"discord"_s);
        EXPECT_TRUE(p.botTokenSaved);
        EXPECT_EQ(p.allowedDestination, u"#general"_s);
        EXPECT_EQ(p.status, SocialConnectorProfile::Status::connected);
    }
    EXPECT_EQ(discord->stateLabel()->text(), SocialConnectorRow::stateLine(stored(u"discord"_s)));
}

// A secret or webhook address pasted with a line break or a NUL inside is refused whole:
// the row says why under its fields, all of it and as a failure, nothing is stored, and the
// secret stays in its field. Mended there and saved, the note goes and the secret leaves.
TEST(SocialConnectorRefusal, ASaveRefusedWholeIsToldInTheRowAndKeepsTheSecret)
{
    const QString hook = u"https://hooks.example.test/slack"_s;
    const QString token = u"xoxb-fixture-1234"_s;
    const struct {
        const char *name;
        QString webhook, secret;
        QString reason;
    } cases[] = {
        {"secret", hook, token + u"\n"_s + token,
         u"The Bot token or API secret field holds a line break or a NUL character, which no token has, so nothing "
         "was saved or sent. Copy it again, paste only the token, then press Save."_s},
        {"webhook address", hook + QChar(u'\0') + u"/x"_s, token,
         u"The Webhook URL or callback URL field holds a line break or a NUL character, which no address has, so "
         "nothing was saved or sent. Copy it again, paste only the address, then press Save."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness h;
        AppModel &model = h.start();
        AgentsTabView view(model);
        view.resize(900, 1600);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        SocialConnectorRow *slack = view.socialCard()->row(u"slack"_s);
        ASSERT_NE(slack, nullptr);
        const SocialConnectorProfile before = model.socialConnectors()[2];
        const qsizetype keyringCalls = h.secrets.calls().size();
        EXPECT_FALSE(slack->refusalRow()->isVisible());

        paste(slack->webhookField(), c.webhook);
        paste(slack->destinationField(), u"#ops"_s);
        paste(slack->secretField(), c.secret);
        ASSERT_EQ(slack->secretField()->text(), c.secret);
        QTest::mouseClick(slack->saveButton(), Qt::LeftButton);
        QCoreApplication::processEvents();

        HealthRow *refusal = slack->refusalRow();
        EXPECT_TRUE(refusal->isVisible());
        EXPECT_EQ(refusal->detailLabel()->text(), c.reason);
        EXPECT_FALSE(refusal->detailLabel()->isElided());
        EXPECT_GE(refusal->detailLabel()->height(), refusal->detailLabel()->heightForWidth(refusal->detailLabel()->width()));
        EXPECT_EQ(refusal->state(), ReadinessItem::State::actionNeeded);
        EXPECT_EQ(refusal->dot()->color(), ViewColor(NamedColor::red));
        EXPECT_EQ(slack->secretField()->text(), c.secret) << "kept to be mended";
        EXPECT_EQ(slack->webhookField()->text(), c.webhook);
        EXPECT_EQ(model.socialConnectors()[2], before) << "nothing of the Save is stored";
        EXPECT_EQ(slack->stateLabel()->text(), u"Needs setup \u2022 no secret saved"_s);
        EXPECT_EQ(h.secrets.calls().size(), keyringCalls);

        paste(slack->webhookField(), hook);
        paste(slack->secretField(), token);
        QTest::mouseClick(slack->saveButton(), Qt::LeftButton);
        EXPECT_FALSE(refusal->isVisible());
        EXPECT_TRUE(slack->secretField()->text().isEmpty());
        EXPECT_TRUE(eventually([&] { return slack->stateLabel()->text() == u"Connected \u2022 secret saved"_s; }))
            << slack->stateLabel()->text().toStdString();
    }
}

// A destination typed but not saved does not count: the model decides on the stored
// profile, and refuses to switch on a never-configured connector.
TEST_F(SocialCardTest, TheSwitchDecidesOnTheStoredProfile)
{
    showTab();
    SocialConnectorRow *slack = row(u"slack"_s);
    slack->destinationField()->setText(u"#ops"_s);
    click(slack->switchButton());
    if (!placeholderCalled("toggleSocialConnector")) {
        EXPECT_FALSE(stored(u"slack"_s).isEnabled);
        EXPECT_EQ(card().statusLabel()->text(), u"Slack needs setup before it can be enabled."_s);
    }
    EXPECT_EQ(slack->switchButton()->symbol(), u"power.circle"_s);
}

TEST_F(SocialCardTest, AnEmptyListShowsTheStatusThenTheNote)
{
    start();
    set<AppModel::Field::socialConnectors>(QList<SocialConnectorProfile>{});
    showTab();
    EXPECT_TRUE(card().rowKeys().isEmpty());
    EXPECT_LT(card().statusLabel()->y(), card().noteLabel()->y());
    EXPECT_TRUE(card().noteLabel()->isVisible());
}

} // namespace
} // namespace tavro::test
