/*
 * Pins down the built-in skills and skill cards, the JSON form of a skill, and the scores with
 * which the matcher ranks skills for a request. Skill ids are compared in order, because that
 * order also settles ties between equal scores. The skill() lookup supplies the expected objects
 * for the other checks.
 */
#include "models/SkillCard.h"
#include "services/TavroSkillMatcher.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;
using Permission = AgentToolDescriptor::Permission;

namespace {

// Returns a reference into the list from builtIns(), so it relies on that list outliving the call.
// An unknown id throws, which fails the running test instead of comparing with some default skill.
const TavroSkill &skill(const QString &id)
{
    for (const TavroSkill &s : TavroSkill::builtIns()) {
        if (s.id == id)
            return s;
    }
    throw std::runtime_error("no such skill");
}

TEST(Skills, BuiltInsAndCards)
{
    QStringList ids;
    for (const TavroSkill &s : TavroSkill::builtIns()) {
        ids.append(s.id);
        EXPECT_TRUE(s.isBuiltIn);
        EXPECT_FALSE(s.triggerPhrases.isEmpty());
    }
    EXPECT_EQ(ids, (QStringList{u"browser-research"_s, u"document-summary"_s, u"message-drafting"_s, u"meeting-notes"_s,
                                u"website-builder"_s, u"screen-explainer"_s, u"mac-troubleshooting"_s,
                                u"safe-automation"_s}));
    EXPECT_EQ(toText(skill(u"screen-explainer"_s).category), u"Desktop"_s);
    EXPECT_EQ(skill(u"screen-explainer"_s).requiredPermissions,
              (QList<Permission>{Permission::screenRecording, Permission::aiProvider}));
    EXPECT_TRUE(skill(u"mac-troubleshooting"_s).requiredPermissions.isEmpty());
    EXPECT_EQ(skill(u"safe-automation"_s).requiredTools,
              (QStringList{u"inspect_ui"_s, u"click_element"_s, u"type_text"_s}));

    const QList<SkillCard> &cards = SkillCard::defaults();
    ASSERT_EQ(cards.size(), 15);
    EXPECT_EQ(cards.first().id, u"summarize-file"_s);
    EXPECT_EQ(cards.last().id, u"website-plan"_s);
    for (const SkillCard &c : cards)
        EXPECT_FALSE(c.requiresFuturePermission) << c.id.toStdString();
}

TEST(Skills, JsonFormUsesTextsAndRequiresEveryKey)
{
    const TavroSkill &s = skill(u"screen-explainer"_s);
    const QJsonObject o = s.toJson();
    EXPECT_EQ(o.value(u"category"_s).toString(), u"Desktop"_s);
    EXPECT_EQ(o.value(u"requiredPermissions"_s).toArray(),
              (QJsonArray{u"Screen capture"_s, u"AI provider"_s}));
    EXPECT_EQ(TavroSkill::fromJson(o).value(), s);
    // Takes out one key at a time; a skill with a gap is refused, not filled with defaults.
    for (const QString &k : o.keys()) {
        QJsonObject missing = o;
        missing.remove(k);
        EXPECT_FALSE(TavroSkill::fromJson(missing)) << k.toStdString();
    }
    QJsonObject unknown = o;
    // JSON holds the display text, "Screen capture", so the enumerator's name is refused.
    unknown.insert(u"requiredPermissions"_s, QJsonArray{u"screenRecording"_s});
    EXPECT_FALSE(TavroSkill::fromJson(unknown));
}

struct MatchCase {
    const char *request;
    QList<std::pair<QString, int>> expected;
};

TEST(Skills, MatchingScoresAndOrders)
{
    // A matched trigger phrase adds 3 and the skill's name adds 2, so 5 is one phrase plus the
    // name and 9 is three phrases. Matching ignores case and finds text inside words, as with
    // CLICKING. Higher scores come first; on a tie message-drafting precedes screen-explainer, as
    // in builtIns(), although the request mentions the screen first.
    const MatchCase cases[] = {
        {"Turn these MEETING NOTES into something; summarize notes too (meeting notes)",
         {{u"meeting-notes"_s, 8}}},
        {"Run my Safe Automation", {{u"safe-automation"_s, 2}}},
        {"research this and write meeting notes", {{u"meeting-notes"_s, 5}, {u"browser-research"_s, 3}}},
        // Equal scores keep the skills' order.
        {"explain screen, then draft message", {{u"message-drafting"_s, 3}, {u"screen-explainer"_s, 3}}},
        {"I keep CLICKING the button", {{u"safe-automation"_s, 3}}},
        // "buggy" and "permission" both count.
        {"The app is buggy, a permission is not working", {{u"mac-troubleshooting"_s, 9}}},
        {"", {}},
        {"What is the weather like?", {}},
    };
    const TavroSkillMatcher matcher;
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.request);
        QList<std::pair<QString, int>> got;
        for (const SkillMatch &m : matcher.matches(QString::fromUtf8(c.request), TavroSkill::builtIns())) {
            // A match carries the complete skill, not just its id.
            EXPECT_EQ(m.skill, skill(m.skill.id));
            got.append({m.skill.id, m.score});
        }
        EXPECT_EQ(got, c.expected);
    }
    const auto first = matcher.matches(u"research"_s, TavroSkill::builtIns());
    const auto second = matcher.matches(u"research"_s, TavroSkill::builtIns());
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    // An id belongs to one match result, so the same request run twice gives different ones.
    EXPECT_NE(first[0].id, second[0].id);
}

TEST(Skills, MatchingLowerCasesThePhrasesToo)
{
    TavroSkill custom = skill(u"meeting-notes"_s);
    custom.triggerPhrases = {u"Quarterly REVIEW"_s};
    custom.name = u"Ünïcode Name"_s;
    // One phrase and the name give 3 + 2 = 5. Ü and Ï show that lower-casing goes beyond ASCII.
    const auto matches = TavroSkillMatcher().matches(u"our quarterly review for ÜNÏCODE NAME"_s, {custom});
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches[0].score, 5);
}

} // namespace
