/*
 * Checks how an AgentTask is built from an action, and how actions, enum labels and the saved
 * safety mode behave. Tasks are built through one helper, so a test varies just the action, the
 * request to confirm and the overrides. The default rows are read straight from static functions
 * keyed by ActionKind, without building a task. Labels are compared as literal text because the
 * same text is used to look a value up again and, for the safety mode, to store it.
 */
#include "models/AgentTask.h"
#include "services/SafetyModeStore.h"
#include "support/MemoryDefaults.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using Category = AgentTask::Category;
using Risk = AgentTask::RiskLevel;

namespace {

// The request, the second text and the two steps are fixed, since no test here depends on their
// content. Arguments are taken by value and moved on, so passing a named action copies it and the
// caller can still read it afterwards, as the failure message of the first test does.
AgentTask makeTask(AgentAction action, bool confirm = false, AgentTask::Overrides o = {})
{
    return AgentTask::make(u"request"_s, u"why"_s, {u"one"_s, u"two"_s}, std::move(action), confirm, std::move(o));
}

// Either reason is enough to make a task wait: the caller asks, or the action's default risk is
// high. TypeText waits with asked false, while OpenApp and RunRoutine simply follow asked, giving
// false for false and true for true.
TEST(AgentTask, ConfirmationFollowsTheRequestOrAHighDefaultRisk)
{
    struct Case {
        AgentAction action;
        bool asked;
        bool waits;
    };
    const Case cases[] = {
        {action::TypeText{u"hi"_s}, false, true},
        {action::ClickElement{3}, false, true},
        {action::NeedsConfirmation{u"pay"_s}, false, true},
        {action::OpenBrowserCandidate{}, false, true},
        {action::OpenApp{u"Safari"_s}, false, false},
        {action::OpenApp{u"Safari"_s}, true, true},
        {action::RunRoutine{QUuid::createUuid()}, false, false},
        {action::RunRoutine{QUuid::createUuid()}, true, true},
        {action::ChatOnly{}, false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(makeTask(c.action, c.asked).requiresConfirmation, c.waits) << toText(c.action.kind()).toStdString();
}

TEST(AgentTask, OverridesAreKeptAndAnOverriddenRiskDoesNotLiftConfirmation)
{
    // Filled by position: category, tools, risk, expected result, fallback. The low risk is set
    // against an action that waits by default, so reading the override instead of the default
    // would turn the last check false.
    AgentTask::Overrides o{Category::memory, QStringList{u"Mine"_s}, Risk::low, u"expected"_s, u"fallback"_s};
    const AgentTask t = makeTask(action::NeedsConfirmation{u"x"_s}, false, o);
    EXPECT_EQ(t.category, Category::memory);
    EXPECT_EQ(t.requiredTools, QStringList{u"Mine"_s});
    EXPECT_EQ(t.riskLevel, Risk::low);
    EXPECT_EQ(t.expectedResult, u"expected"_s);
    EXPECT_EQ(t.fallback, u"fallback"_s);
    // Confirmation reads the action's default risk, not the override.
    EXPECT_TRUE(t.requiresConfirmation);
}

// These texts and tool lists are near copies of each other, so a row pasted for the wrong kind
// would be hard to spot by eye.
TEST(AgentTask, DefaultRowsThatDifferByAWord)
{
    using K = ActionKind;
    EXPECT_EQ(AgentTask::defaultFallback(K::openNote),
              u"List saved notes first, then ask the user which note to open."_s);
    EXPECT_EQ(AgentTask::defaultFallback(K::readNote),
              u"List saved notes first, then ask the user which note to read."_s);
    for (K k : {K::chatOnly, K::draftOnly, K::runSubagents})
        EXPECT_EQ(AgentTask::defaultTools(k), QStringList{u"AI provider"_s});
    EXPECT_EQ(AgentTask::defaultTools(K::needsConfirmation), QStringList{u"Confirmation"_s});
    // browserInspect shares its tools and fallback with inspectVisibleElements, but its category
    // is checked separately because sharing those two columns says nothing about the third.
    EXPECT_EQ(AgentTask::defaultCategory(K::browserInspect), Category::browserSearch);
    EXPECT_EQ(AgentTask::defaultTools(K::browserInspect), AgentTask::defaultTools(K::inspectVisibleElements));
    EXPECT_EQ(AgentTask::defaultFallback(K::browserInspect), AgentTask::defaultFallback(K::inspectVisibleElements));
    EXPECT_EQ(AgentTask::defaultExpectedResult(K::advancedComputerUseReport),
              AgentTask::defaultExpectedResult(K::reportComputerControlStatus));
    EXPECT_EQ(AgentTask::defaultTools(K::createWebsite),
              (QStringList{u"Local file writer"_s, u"File manager"_s, u"Browser preview"_s}));
    EXPECT_EQ(AgentTask::defaultExpectedResult(K::openDiagnosticsFolder),
              u"The Tavro Agent diagnostics folder opens in the file manager."_s);
    EXPECT_EQ(AgentTask::defaultExpectedResult(K::openNotesFolder),
              u"The local Tavro Agent notes folder opens in the file manager."_s);
}

// Walks allCases, so a kind added there is checked without editing the loop. The two totals at the
// end may then need a new value.
TEST(AgentTask, EveryActionHasAFullDefaultRow)
{
    // A set, so kinds sharing a category count once and the final size is the number of distinct
    // categories in use.
    QSet<Category> used;
    int high = 0;
    for (ActionKind k : allCases<ActionKind>()) {
        EXPECT_FALSE(AgentTask::defaultTools(k).isEmpty());
        EXPECT_TRUE(AgentTask::defaultExpectedResult(k).endsWith(u'.'));
        EXPECT_TRUE(AgentTask::defaultFallback(k).endsWith(u'.'));
        used.insert(AgentTask::defaultCategory(k));
        // The comparison gives a bool, which adds 1 for a high default risk and 0 otherwise.
        high += AgentTask::defaultRisk(k) == Risk::high;
    }
    // memory and unsupported have no row.
    EXPECT_FALSE(used.contains(Category::memory));
    EXPECT_FALSE(used.contains(Category::unsupported));
    EXPECT_EQ(used.size(), 8);
    // A high default risk also forces confirmation, so a change in this total means some action
    // has started or stopped waiting for the user.
    EXPECT_EQ(high, 7);
}

TEST(AgentTask, EqualityComparesEveryFieldIncludingIdentity)
{
    const AgentTask a = makeTask(action::OpenApp{u"Notes"_s});
    // The copy keeps the id, so it starts equal and the next change is the single difference.
    AgentTask b = a;
    EXPECT_EQ(a, b);
    b.id = QUuid::createUuid();
    EXPECT_NE(a, b);
    // Two tasks built from the same arguments are still unequal. Code that needs an equal task has
    // to copy it, not build it again.
    EXPECT_NE(makeTask(action::ChatOnly{}), makeTask(action::ChatOnly{}));
    // Back to an exact copy, so the added step alone accounts for the inequality.
    b = a;
    b.steps.append(u"three"_s);
    EXPECT_NE(a, b);
}

TEST(AgentAction, EqualityComparesCaseAndArguments)
{
    EXPECT_EQ(AgentAction(action::OpenBrowserCandidate{1, std::nullopt}),
              AgentAction(action::OpenBrowserCandidate{1, std::nullopt}));
    // The index is 1 on both sides; an absent second argument differs from a present one.
    EXPECT_NE(AgentAction(action::OpenBrowserCandidate{1, std::nullopt}),
              AgentAction(action::OpenBrowserCandidate{1, u"video"_s}));
    EXPECT_NE(AgentAction(action::OpenNote{}), AgentAction(action::OpenNote{1}));
    // Same argument, different case: the value 1 does not make opening and reading a note equal.
    EXPECT_NE(AgentAction(action::OpenNote{1}), AgentAction(action::ReadNote{1}));
    EXPECT_EQ(AgentAction(action::OpenWebsite{QUrl(u"https://a.example/x"_s)}),
              AgentAction(action::OpenWebsite{QUrl(u"https://a.example/x"_s)}));
    // Addresses are compared as written, so a trailing slash makes a different action.
    EXPECT_NE(AgentAction(action::OpenWebsite{QUrl(u"https://a.example/x"_s)}),
              AgentAction(action::OpenWebsite{QUrl(u"https://a.example/x/"_s)}));
    EXPECT_EQ(AgentAction(action::ListNotes{}).kind(), ActionKind::listNotes);
    // A default-constructed action is a chat-only one, which does not wait for confirmation unless
    // asked.
    EXPECT_EQ(AgentAction().kind(), ActionKind::chatOnly);
}

// Lookup neither folds case nor trims: "Low" is found, while "low" and "Low " give nullopt rather
// than a nearest match.
TEST(EnumTexts, MadeFromTextByExactMatchOnly)
{
    EXPECT_EQ(enumFromText<Risk>(u"Low"), Risk::low);
    EXPECT_EQ(enumFromText<Risk>(u"low"), std::nullopt);
    EXPECT_EQ(enumFromText<Risk>(u"Low "), std::nullopt);
    EXPECT_EQ(enumFromText<Category>(u"Browser/search task"), Category::browserSearch);
    EXPECT_EQ(enumFromText<Category>(u"Unsupported request"), Category::unsupported);
    EXPECT_EQ(enumFromText<SafetyMode>(u"Autopilot for safe actions"), SafetyMode::autopilotSafe);
    EXPECT_EQ(toText(Category::computerControl), u"Computer control task"_s);
    EXPECT_EQ(toText(Risk::high), u"High"_s);
    const auto modes = allCases<SafetyMode>();
    EXPECT_EQ(modes.size(), 4u);
    // The order of allCases is fixed as well, at least at both ends.
    EXPECT_EQ(modes.front(), SafetyMode::chatOnly);
    EXPECT_EQ(modes.back(), SafetyMode::autopilotSafe);
}

TEST(SafetyMode, StoredAsThePlainLabel)
{
    struct Case {
        // nullopt means the key is never written, which is different from storing an empty text.
        std::optional<DefaultsValue> stored;
        SafetyMode expected;
    };
    // Anything that is not an exact label falls back to autopilotSafe: wrong case, empty text, a
    // bool instead of text, or no value.
    const Case cases[] = {
        {DefaultsValue(u"Ask before actions"_s), SafetyMode::askBeforeActions},
        {DefaultsValue(u"Chat only"_s), SafetyMode::chatOnly},
        {DefaultsValue(u"ask before actions"_s), SafetyMode::autopilotSafe},
        {DefaultsValue(u""_s), SafetyMode::autopilotSafe},
        {DefaultsValue(true), SafetyMode::autopilotSafe},
        {std::nullopt, SafetyMode::autopilotSafe},
    };
    for (const Case &c : cases) {
        // A new store for each case, otherwise the value of the case before would still be there
        // when nothing is stored.
        test::MemoryDefaults d;
        if (c.stored)
            d.setValue(safetyModeDefaultsKey, *c.stored);
        EXPECT_EQ(loadSafetyMode(d), c.expected);
    }
    test::MemoryDefaults d;
    saveSafetyMode(d, SafetyMode::draftOnly);
    // Read back with the key spelled out instead of the constant, so renaming the key, which would
    // orphan saved settings, fails here.
    EXPECT_EQ(d.text(u"tavro-agent-safety-mode"_s).optional(), u"Draft only"_s);
}

} // namespace

#include "models/AgentToolDescriptor.h"

namespace {

TEST(AgentToolDescriptor, PermissionAndPolicyTexts)
{
    using P = tavro::AgentToolDescriptor::Permission;
    using C = tavro::AgentToolDescriptor::ConfirmationPolicy;
    EXPECT_EQ(tavro::enumFromText<P>(u"Speech recognizer"), P::speech);
    // The label is matched, not the enumerator name, so "speech" finds nothing although P::speech
    // exists.
    EXPECT_EQ(tavro::enumFromText<P>(u"speech"), std::nullopt);
    EXPECT_EQ(tavro::enumFromText<C>(u"Always confirm"), C::always);
    EXPECT_EQ(tavro::toText(P::none), QStringLiteral("No permission"));
    EXPECT_EQ(tavro::allCases<P>().size(), 9u);
}

} // namespace
