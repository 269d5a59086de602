/*
 * Checks the list of phrases that speech recognition is told to expect against the planner that
 * acts on them. One test samples the list and compares what may follow a phrase; the other walks
 * the whole list, completes each phrase with a plausible argument and asks the planner for a plan.
 * Together they keep the list and the planner's rules from drifting apart.
 */
#include "services/AgentPlanner.h"
#include "services/AgentPlannerVocabulary.h"

#include "PlannerSupport.h"

#include "core/TextUtils.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using planner::SpokenPhrase;
using planner::spokenPhrases;
using Then = SpokenPhrase::Then;

namespace {

// Turns the enum into text so that a failed comparison prints words. The switch has no default,
// which lets the compiler warn when an enumerator is added; "?" is reached only by a value outside
// the enumerators.
const char *thenName(Then then)
{
    switch (then) {
    case Then::nothing:
        return "nothing";
    case Then::number:
        return "number";
    case Then::name:
        return "name";
    case Then::freeText:
        return "free text";
    }
    return "?";
}

// Needs the exact phrase, with no trimming or case folding, and gives no value when the list lacks
// it. That exactness lets the test below reject "press enter " with its trailing space.
std::optional<Then> heardAs(QStringView phrase)
{
    for (const SpokenPhrase &p : spokenPhrases())
        if (p.phrase == phrase)
            return p.then;
    return std::nullopt;
}

// What a person says after the phrase, for each kind of continuation.
QString spokenArgument(Then then)
{
    // The leading space is part of the argument because the caller appends it directly: "read
    // note" becomes "read note 2", and a phrase that takes nothing stays unchanged.
    switch (then) {
    case Then::nothing:
        return {};
    case Then::number:
        return u" 2"_s;
    case Then::name:
        return u" chrome"_s;
    case Then::freeText:
        return u" the weekly report"_s;
    }
    return {};
}

TEST(SpokenVocabulary, HoldsEachRuleFamilyWithWhatFollows)
{
    // A phrase may begin another one that continues differently: "open" takes a name, "open note"
    // a number and "open youtube" nothing.
    const struct {
        QStringView phrase;
        Then then;
    } cases[] = {
        {u"send money", Then::freeText},
        {u"delete", Then::freeText},
        {u"look at my screen", Then::nothing},
        {u"what's on my screen", Then::nothing},
        {u"accessibility status", Then::nothing},
        {u"mcp", Then::nothing},
        {u"agent swarm", Then::freeText},
        {u"routine", Then::nothing},
        {u"create routine", Then::freeText},
        {u"what app", Then::nothing},
        {u"running apps", Then::nothing},
        {u"export diagnostics", Then::nothing},
        {u"open diagnostics folder", Then::nothing},
        {u"check launch readiness", Then::nothing},
        {u"launch readiness status", Then::nothing},
        {u"readiness report", Then::nothing},
        {u"summarize clipboard", Then::nothing},
        {u"clipboard summary", Then::nothing},
        {u"copy last answer", Then::nothing},
        {u"save your reply", Then::nothing},
        {u"find my notes", Then::nothing},
        {u"read note", Then::number},
        {u"summarize note", Then::number},
        {u"open note", Then::number},
        {u"show note", Then::number},
        {u"list notes", Then::nothing},
        {u"recent notes", Then::nothing},
        {u"focus app", Then::name},
        {u"focus", Then::name},
        {u"switch to", Then::name},
        {u"bring forward", Then::name},
        {u"scroll up", Then::nothing},
        {u"scroll down", Then::nothing},
        {u"inspect browser", Then::nothing},
        {u"inspect ui", Then::nothing},
        {u"open result", Then::number},
        {u"open link", Then::number},
        {u"save the result", Then::nothing},
        {u"write a message", Then::freeText},
        {u"click element", Then::number},
        {u"type this", Then::freeText},
        {u"type", Then::freeText},
        {u"write this", Then::freeText},
        {u"search the web for", Then::freeText},
        {u"press command l", Then::nothing},
        {u"press control c", Then::nothing},
        {u"press enter", Then::nothing},
        {u"linkedin post", Then::freeText},
        {u"search for", Then::freeText},
        {u"open", Then::name},
        {u"open youtube", Then::nothing},
        {u"open the web browser", Then::nothing},
        {u"build a website", Then::freeText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.phrase.toString().toStdString());
        const auto then = heardAs(c.phrase);
        // Stops here for a phrase not in the list, because the next line dereferences the
        // optional.
        ASSERT_TRUE(then.has_value());
        EXPECT_STREQ(thenName(*then), thenName(c.then));
    }

    // Punctuation is never spoken, and the draft-only check's loose words ("send", "click")
    // make no command of their own.
    for (QStringView unheard :
         {u"type this:", u"write this:", u"click #", u"send", u"click", u"press enter ", u"press ctrl+c"})
        EXPECT_FALSE(heardAs(unheard).has_value()) << unheard.toString().toStdString();
}

TEST(SpokenVocabulary, EveryPhraseIsOnceLowerCaseAndActedOn)
{
    const AgentPlanner planner;
    // Holds views into the phrases' text, not copies, so that text has to outlive the loop.
    QSet<QStringView> seen;
    for (const SpokenPhrase &p : spokenPhrases()) {
        const QString request = p.phrase.toString() + spokenArgument(p.then);
        SCOPED_TRACE(request.toStdString());
        EXPECT_FALSE(seen.contains(p.phrase));
        seen.insert(p.phrase);
        // With the trim check below, this keeps the entries in one normal form, so "Open" and
        // "open " can't slip past the duplicate check as separate phrases.
        EXPECT_EQ(p.phrase, text::lowered(p.phrase));
        EXPECT_EQ(p.phrase, text::trimmed(p.phrase));
        // A chatOnly plan means that no command rule matched, so the phrase would be listened for
        // without doing anything.
        EXPECT_NE(planner.plan(request, SafetyMode::autopilotSafe).action.kind(), ActionKind::chatOnly);
    }
}

} // namespace
