/*
 * Checks the planner's phrase finder against a slow search that is simple enough to trust by
 * reading. RequestMaker builds random requests out of the planner's own phrases, and both tests
 * draw from a fresh one. The first test compares the raw phrase hits for lowered text. The second
 * runs the whole planner twice, once as it stands and once with substringSearch handed in, and
 * compares the resulting tasks.
 */
#include "services/AgentPlanner.h"
#include "services/AgentPlannerText.h"

#include "PlannerSupport.h"
#include "support/SeededRandom.h"

#include "core/TextUtils.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

namespace phrase = planner::phrase;

// The reference: each phrase of each table looked for on its own, as a plain substring.
planner::PhraseHits substringSearch(QStringView lowered)
{
    planner::PhraseHits hits;
    // Hits are recorded by table and position, so they compare directly with the finder's. The
    // search is case sensitive, which is why callers pass text that is already lowered.
    for (std::size_t t = 0; t < planner::tableCount; ++t)
        for (std::size_t p = 0; p < planner::phraseTables[t].size(); ++p)
            if (lowered.contains(planner::phraseTables[t][p]))
                hits.add(t, p);
    return hits;
}

// Requests made of the planner's own phrases (those it finds anywhere and the prefixes
// it tests at the start), cut short, glued to each other with and without spaces, in
// other letter cases, among words and numbers of other scripts.
class RequestMaker {
public:
    RequestMaker()
    {
        for (planner::PhraseList table : planner::phraseTables)
            for (QStringView p : table)
                m_phrases.append(p.toString());
        // A phrase that stands in more than one list is added again, which merely makes it
        // likelier to be drawn.
        for (planner::PhraseList table :
             {planner::PhraseList(phrase::focusPrefixes), planner::PhraseList(phrase::typePrefixes),
              planner::PhraseList(phrase::searchPrefixes), planner::PhraseList(phrase::openPrefix),
              planner::PhraseList(phrase::scrollPrefix), planner::PhraseList(phrase::pressPrefix),
              planner::PhraseList(phrase::shortcutKeys)})
            for (QStringView p : table)
                m_phrases.append(p.toString());
    }

    QString request()
    {
        QString text;
        // One to five pieces.
        const int pieces = 1 + int(m_random.below(5));
        for (int i = 0; i < pieces; ++i) {
            if (i > 0)
                text += m_separators[int(m_random.below(quint32(m_separators.size())))];
            text += piece();
        }
        return text;
    }

    QString notes()
    {
        // Three draws in four give no notes. The fourth puts a random request inside them, so
        // phrases also turn up outside the request itself.
        if (m_random.below(4) != 0)
            return {};
        return u"\n\nAttached file context:\n- report.txt\n  Text preview:\n"_s + request();
    }

    SafetyMode mode()
    {
        const SafetyMode modes[] = {SafetyMode::autopilotSafe, SafetyMode::askBeforeActions, SafetyMode::draftOnly,
                                    SafetyMode::chatOnly};
        return modes[m_random.below(4)];
    }

private:
    QString piece()
    {
        // Draws 4 to 7 fall to the default, so half the pieces are a whole, unchanged phrase.
        switch (m_random.below(8)) {
        case 0:
            return m_words[int(m_random.below(quint32(m_words.size())))];
        case 1: { // a phrase cut short: near misses
            const QString p = somePhrase();
            // Drops one to three characters: a phrase of five keeps four, three or two. The floor
            // of one stops a short phrase from becoming empty.
            return p.left(qMax(1, int(p.size()) - 1 - int(m_random.below(3))));
        }
        case 2:
            return somePhrase().toUpper();
        case 3: // two phrases run together: matches that overlap
            return somePhrase() + somePhrase();
        default:
            return somePhrase();
        }
    }
    QString somePhrase() { return m_phrases[int(m_random.below(quint32(m_phrases.size())))]; }

    // The fixed seed repeats the same requests on each run, so a failure can be reproduced.
    test::SeededRandom m_random{20240611};
    QStringList m_phrases;
    const QStringList m_words{u"please"_s,   u"2"_s,       u"12"_s,      u"#3"_s,         u"99999999999999999999"_s,
                              u"\u0663"_s,   u"Z\u00fcrich"_s, u"\u6771\u4eac"_s, u"\u039f\u0394\u039f\u03a3"_s,
                              u"\u0130stanbul"_s, u"\U0001F44D"_s, u"s"_s,        u"apps"_s,       u"the"_s,
                              u"in chat"_s,  u"note"_s,    u"Safari"_s,  u"?"_s,          u"e\u0301"_s};
    // The empty separator lets a match run across the joint between two pieces.
    const QStringList m_separators{u" "_s, u""_s, u", "_s, u"\n"_s, u": "_s};
};

TEST(PhraseFinder, FindsWhatASubstringSearchFinds)
{
    RequestMaker maker;
    for (int i = 0; i < 4000; ++i) {
        const QString lowered = text::lowered(maker.request());
        ASSERT_EQ(planner::findPhrases(lowered), substringSearch(lowered)) << lowered.toStdString();
    }
}

TEST(PhraseFinder, PlansAsWithASubstringSearch)
{
    RequestMaker maker;
    const AgentPlanner planner;
    for (int i = 0; i < 3000; ++i) {
        // Drawn in separate statements, because the order in which call arguments are evaluated is
        // not fixed and would change the sequence.
        const QString text = maker.request();
        const QString notes = maker.notes();
        const SafetyMode mode = maker.mode();
        SCOPED_TRACE(text.toStdString() + " | " + notes.toStdString() + " | " + toText(mode).toStdString());
        AgentTask found = planner.plan(text, notes, mode);
        const AgentTask reference = planner::plan(text, notes, mode, substringSearch);
        // Two plans of the same request still get different ids, so the id is copied over before
        // the tasks are compared whole.
        EXPECT_NE(found.id, reference.id);
        found.id = reference.id;
        ASSERT_EQ(found, reference) << toText(found.action.kind()).toStdString() << " instead of "
                                    << toText(reference.action.kind()).toStdString();
    }
}

} // namespace
