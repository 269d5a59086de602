#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/X11ShellWindows.h"
#include "support/AccessibleProbe.h"
#include "support/Coro.h"
#include "support/QStringPrinter.h"
#include "support/Desktop.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "views/mainwindow/PanelTab.h"
#include "windows/AssistantPreviewWindowController.h"
#include "windows/ChatWindowController.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace tavro::test {
namespace {

using namespace Qt::Literals::StringLiterals;
using F = AppModel::Field;

// Set in the probe's environment: "controls" for a transcript without messages, "transcript"
// for one with a question and its answer.
constexpr auto probeVariable = "TAVRO_NAMES_PROBE";

// The main window and the chat bar over a model in which most of what a person meets shows
// at once: the first-run and setup cards, a task that waits for confirmation, an attachment,
// a memory, a routine, a queued prompt and log lines. It runs in a process of its own (this
// binary again), whose interface the test reads over the accessibility bus as a screen reader
// does, until its standard input closes.
TEST(ControlNamesProbe, DISABLED_Windows)
{
    const QString kind = qEnvironmentVariable(probeVariable);
    if (kind.isEmpty())
        GTEST_SKIP() << "runs only as the probe of the control-names tests";
    ModelHarness h;
    AppModel &model = h.start({.safetyMode = u"Ask before actions"_s});
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(u"notes.txt"_s);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("notes");
    out.close();
    await(model.addAttachments({QUrl::fromLocalFile(file)}));
    model.remember(u"I prefer short answers"_s, UserMemoryEntry::Category::preferences);
    ModelProbe::createRoutine(model, u"Morning brief"_s, u"Summarize my day"_s, AgentRoutine::Schedule::manual);
    ModelProbe::set<F::queuedPrompts>(model, QList{PromptQueueEntry::make(u"open the browser"_s, {}, h.clock.now())});
    model.appendLog(u"Tavro Agent launched."_s);
    if (kind == u"transcript"_s) {
        model.submitUserText(u"search for local weather"_s, {});
        model.appendAssistant(u"It is sunny today."_s, false);
    } else {
        // No message, not even the greeting: bubbles are the other test's. A task waits for
        // confirmation without its request in the transcript.
        ModelProbe::set<F::messages>(model, QList<ChatMessage>());
        const AgentTask task = AgentTask::make(u"search for local weather"_s, u"I will open the browser."_s, {u"Open the browser"_s},
                                                 action::OpenApp{u"Firefox"_s}, true);
        ModelProbe::set<F::latestPlan>(model, std::optional<AgentTask>(task));
        ModelProbe::set<F::pendingConfirmation>(model, std::optional<AgentTask>(task));
    }

    X11ShellWindows shell;
    ChatWindowController main(model, h.workspace);
    AssistantPreviewWindowController bar(model, h.screens, shell, h.workspace, h.clock, [] {});
    main.panel()->setAttribute(Qt::WA_ShowWithoutActivating);
    main.panel()->show();
    bar.refreshLayout();
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.panel()));
    AccessibleProbe::serve();
}

// One node of the tree as read over the bus.
struct Node {
    AccessibilityElementRef element;
    // Roles and names (or places) from the application down.
    QString path;
    AccessibilityElement::Attributes attributes;
    // A picker's choices.
    QStringList choices;
};

// What a screen reader would say wrongly about a control: nothing, or only its value. A
// control is what has an action (a focusable node can be given the focus), or a control's
// role though it is disabled now.
QString faultOf(const Node &node)
{
    static const QStringList controlRoles{u"Button"_s,   u"MenuButton"_s,  u"ToggleButton"_s, u"TextField"_s,
                                          u"SecureTextField"_s, u"Link"_s, u"CheckBox"_s,     u"RadioButton"_s,
                                          u"PopUpButton"_s, u"ScrollBar"_s, u"Slider"_s};
    const AccessibilityElement::Attributes &a = node.attributes;
    if (a.actionNames.isEmpty() && !controlRoles.contains(a.role))
        return {};
    const QString name = a.title.trimmed();
    if (name.isEmpty())
        return u"has no name"_s;
    if (!a.value.isEmpty() && name == a.value.trimmed())
        return u"is named by its value"_s;
    // A picker's choices are the items of its list, shown or not.
    if (a.role == u"PopUpButton"_s && node.choices.contains(name))
        return u"is named by its choice"_s;
    return {};
}

// The names of everything under `element`, shown or not.
QCoro::Task<void> namesUnder(AccessibilityElementRef element, QStringList &names)
{
    const int count = co_await element->childCount();
    for (int i = 0; i < count; ++i) {
        AccessibilityElementRef child = element->childAt(i);
        if (!child)
            continue;
        names.append((co_await child->attributes()).title);
        co_await namesUnder(child, names);
    }
}

// Reads the shown node `element` and all shown below it into `nodes`.
QCoro::Task<void> walk(AccessibilityElementRef element, QString parentPath, int index, QList<Node> &nodes)
{
    Node node;
    node.element = element;
    node.attributes = co_await element->attributes();
    const AccessibilityElement::Attributes a = node.attributes;
    if (a.role.isEmpty() || a.hidden)
        co_return;
    node.path = (parentPath.isEmpty() ? QString() : parentPath + u" > "_s) + a.role +
                (a.title.isEmpty() ? u"#%1"_s.arg(index) : u" \"%1\""_s.arg(a.title.left(40)));
    if (a.role == u"PopUpButton"_s) {
        co_await namesUnder(element, node.choices);
        nodes.append(node);
        co_return;
    }
    const int count = co_await element->childCount();
    QList<AccessibilityElementRef> children;
    for (int i = 0; i < count; ++i)
        if (AccessibilityElementRef child = element->childAt(i))
            children.append(child);
    nodes.append(node);
    const QString path = node.path;
    for (qsizetype i = 0; i < children.size(); ++i)
        co_await walk(children[i], path, int(i), nodes);
}

// Each control that a screen reader would not name, with its role and path.
QStringList faults(const QList<Node> &nodes)
{
    QStringList found;
    for (const Node &node : nodes)
        if (const QString fault = faultOf(node); !fault.isEmpty())
            found.append(node.attributes.role + u" "_s + fault + u": "_s + node.path);
    return found;
}

class ControlNames : public ::testing::Test {
protected:
    void start(const QString &kind)
    {
        TAVRO_REQUIRE_X_SERVER();
        TAVRO_REQUIRE_DESKTOP_SERVICES();
        ASSERT_TRUE(probe.start(u"ControlNamesProbe.DISABLED_Windows"_s, {{QString::fromLatin1(probeVariable), kind}}))
            << probe.text();
        ASSERT_TRUE(await(accessibility.isProcessTrusted(true)));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (application = await(accessibility.applicationElement(probe.processId()))) != nullptr; },
            20000));
    }

    void TearDown() override { probe.finish(); }

    QList<Node> read()
    {
        QList<Node> nodes;
        await(walk(application, {}, 0, nodes));
        return nodes;
    }

    static const Node *named(const QList<Node> &nodes, const QString &role, const QString &name)
    {
        for (const Node &node : nodes)
            if (node.attributes.role == role && node.attributes.title == name)
                return &node;
        return nullptr;
    }

    static QStringList namesOf(const QList<Node> &nodes)
    {
        QStringList names;
        for (const Node &node : nodes)
            names.append(node.attributes.title);
        return names;
    }

    static QStringList rolesAndNames(const QList<Node> &nodes)
    {
        QStringList read;
        for (const Node &node : nodes)
            read.append(node.attributes.role + u' ' + node.attributes.title);
        return read;
    }

    // Shows each tab in turn by pressing its button in the sidebar, as a screen reader's
    // user would, and gives what was read with each shown. The sidebar is the window's
    // first column: its buttons come before any other of the same name.
    QList<std::pair<PanelTab, QList<Node>>> readEveryTab()
    {
        QList<std::pair<PanelTab, QList<Node>>> read;
        for (const PanelTab tab : allCases<PanelTab>()) {
            QList<Node> nodes = this->read();
            if (tab != PanelTab::chat) {
                const Node *button = named(nodes, u"Button"_s, toText(tab));
                EXPECT_TRUE(button) << "no button for " << toText(tab).toStdString();
                if (!button)
                    continue;
                EXPECT_EQ(await(button->element->press()), AccessibilityElement::PressResult::pressed);
                const QString marker = markerOf(tab);
                // Read once the tab has settled: two reads alike, its marker among them. A read
                // while the tab is still being laid out meets controls that went away under it.
                QList<Node> before;
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        nodes = this->read();
                        const bool settled =
                            namesOf(nodes).contains(marker) && rolesAndNames(nodes) == rolesAndNames(before);
                        before = nodes;
                        return settled;
                    },
                    10000))
                    << toText(tab).toStdString() << " did not show " << marker.toStdString();
            }
            read.append({tab, nodes});
        }
        return read;
    }

    // A name that each tab's screen shows and no other does.
    static QString markerOf(PanelTab tab)
    {
        switch (tab) {
        case PanelTab::chat: return u"Capture the current screen"_s;
        case PanelTab::tasks: return u"Prompt Queue"_s;
        case PanelTab::agents: return u"Run routine"_s;
        case PanelTab::memory: return u"Category"_s;
        case PanelTab::settings: return u"Provider"_s;
        case PanelTab::safety: return u"Safety mode"_s;
        case PanelTab::logs: return u"Clear Logs"_s;
        }
        return {};
    }

    AccessibleProbe probe;
    AtspiAccessibility accessibility;
    AccessibilityElementRef application;
};

TEST_F(ControlNames, EveryControlOfTheWindowsSaysWhatItIs)
{
    start(u"controls"_s);
    if (HasFatalFailure() || IsSkipped())
        return;
    const auto read = readEveryTab();
    QStringList found;
    for (const auto &[tab, nodes] : read) {
        for (const QString &fault : faults(nodes))
            if (!found.contains(fault))
                found.append(fault);
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();

    // The names of the controls a person asked about, as their labels give them.
    const struct {
        PanelTab tab;
        QString role;
        QString name;
        int count = 1;
    } expected[] = {
        {PanelTab::chat, u"TextField"_s, u"Message"_s, 2}, // the composer's and the chat bar's
        {PanelTab::chat, u"Button"_s, u"Emergency stop"_s, 2},
        {PanelTab::chat, u"Button"_s, u"Remove attachment"_s, 2},
        {PanelTab::settings, u"PopUpButton"_s, u"Provider"_s},
        {PanelTab::settings, u"PopUpButton"_s, u"Model"_s},
        {PanelTab::settings, u"SecureTextField"_s, u"API key"_s},
        {PanelTab::settings, u"PopUpButton"_s, u"Voice provider"_s},
        {PanelTab::settings, u"PopUpButton"_s, u"Voice model"_s},
        {PanelTab::settings, u"PopUpButton"_s, u"Voice ID"_s},
        {PanelTab::settings, u"TextField"_s, u"Custom voice ID"_s},
        {PanelTab::settings, u"SecureTextField"_s, u"Voice API key"_s},
        {PanelTab::settings, u"Button"_s, u"Increase Silence delay"_s},
        {PanelTab::safety, u"PopUpButton"_s, u"Safety mode"_s},
        {PanelTab::safety, u"Button"_s, u"Delete Logs & Memory"_s},
        {PanelTab::memory, u"PopUpButton"_s, u"Category"_s, 2},
    };
    for (const auto &e : expected) {
        const auto at = std::find_if(read.begin(), read.end(), [&](const auto &r) { return r.first == e.tab; });
        ASSERT_NE(at, read.end());
        const auto count = std::count_if(at->second.begin(), at->second.end(), [&](const Node &node) {
            return node.attributes.role == e.role && node.attributes.title == e.name;
        });
        EXPECT_EQ(count, e.count) << toText(e.tab).toStdString() << ": " << e.role.toStdString() << " \""
                                  << e.name.toStdString() << "\"";
    }
}

// A message of the transcript reads as who sent it and what it says, and no control of the
// transcript is left without a name.
TEST_F(ControlNames, MessagesReadAsTheirSenderAndText)
{
    start(u"transcript"_s);
    if (HasFatalFailure() || IsSkipped())
        return;
    const QList<Node> nodes = read();
    EXPECT_TRUE(faults(nodes).isEmpty()) << faults(nodes).join(u'\n').toStdString();
    const auto reads = [&](const QString &sender, const QString &text) {
        return std::any_of(nodes.begin(), nodes.end(), [&](const Node &node) {
            const QString &name = node.attributes.title;
            return name.contains(sender) && (name.contains(text) || node.attributes.value.contains(text));
        });
    };
    EXPECT_TRUE(reads(u"You"_s, u"search for local weather"_s));
    EXPECT_TRUE(reads(u"Tavro"_s, u"It is sunny today."_s));
}

} // namespace
} // namespace tavro::test
