#include "services/AgentPlannerVocabulary.h"
#include "services/AgentPlannerText.h"

#include <QSet>
#include <QString>

#include <algorithm>
#include <deque>
#include <vector>

namespace tavro::planner {

namespace {

using Then = SpokenPhrase::Then;

// The tables' phrases are plain ASCII; some end in the space that ends their word.
QStringView withoutSpaces(QStringView phrase)
{
    while (phrase.startsWith(u' '))
        phrase = phrase.sliced(1);
    while (phrase.endsWith(u' '))
        phrase.chop(1);
    return phrase;
}

// Two parts of a phrase, said once where the first ends in the word the second starts with
// ("what is" and "is tavro ready": "what is tavro ready").
QString joined(const QString &first, const QString &second)
{
    const qsizetype space = first.lastIndexOf(u' ');
    const QStringView lastWord = QStringView(first).sliced(space + 1);
    if (second.startsWith(lastWord) && (second.size() == lastWord.size() || second[lastWord.size()] == u' '))
        return first.left(space + 1) + second;
    return first + u' ' + second;
}

// Builds the list in rule order. A phrase that a rule only accepts together with others
// ("export" and "diagnostics") is heard as their combination, word tables joined in the
// order a person says them. What already holds a table's phrase needs none added
// ("readiness report" needs no "report" after it); a part that holds every earlier table's
// phrase stands alone ("press enter", not "press press enter"), and one that holds only
// some of them adds nothing ("copy last answer copy").
class VocabularyBuilder {
public:
    void add(PhraseList phrases, Then then)
    {
        for (QStringView phrase : phrases)
            append(withoutSpaces(phrase), then);
    }

    void combine(std::initializer_list<PhraseList> tables, Then then)
    {
        std::vector<QString> spoken{QString()};
        std::vector<PhraseList> done;
        for (PhraseList table : tables) {
            std::vector<QString> next;
            for (const QString &start : spoken) {
                if (!start.isEmpty() && containsAny(start, table)) {
                    next.push_back(start);
                    continue;
                }
                for (QStringView phrase : table) {
                    const QString part = withoutSpaces(phrase).toString();
                    const auto holds = [&](PhraseList d) { return containsAny(part, d); };
                    if (start.isEmpty() || (!done.empty() && std::all_of(done.begin(), done.end(), holds)))
                        next.push_back(part);
                    else if (std::none_of(done.begin(), done.end(), holds))
                        next.push_back(joined(start, part));
                }
            }
            spoken = std::move(next);
            done.push_back(table);
        }
        for (const QString &phrase : spoken)
            append(m_composed.emplace_back(phrase), then);
    }

    const QList<SpokenPhrase> &phrases() const { return m_phrases; }

private:
    void append(QStringView phrase, Then then)
    {
        // Speech has no punctuation: "type this:" is heard as "type this", "click #" not at all,
        // and "ctrl+c" as its spaced twin "ctrl c".
        if (std::any_of(phrase.begin(), phrase.end(), [](QChar c) { return c == u':' || c == u'#' || c == u'+'; }))
            return;
        if (m_seen.contains(phrase))
            return;
        m_seen.insert(phrase);
        m_phrases.append({phrase, then});
    }

    std::deque<QString> m_composed; // the combined phrases, whose characters the list views
    QSet<QStringView> m_seen;
    QList<SpokenPhrase> m_phrases;
};

VocabularyBuilder buildVocabulary()
{
    VocabularyBuilder b;
    b.add(phrase::highRisk, Then::freeText);
    b.add(phrase::screen, Then::nothing);
    b.add(phrase::computerControl, Then::nothing);
    b.add(phrase::connectors, Then::nothing);
    b.add(phrase::subagents, Then::freeText);
    b.add(phrase::routines, Then::nothing);
    b.combine({phrase::routineCreate, phrase::routines}, Then::freeText);
    b.combine({phrase::routineCreateSaid, phrase::routines}, Then::freeText);
    b.add(phrase::whatApp, Then::nothing);
    b.add(phrase::activeApp, Then::nothing);
    b.add(phrase::runningApps, Then::nothing);
    b.combine({phrase::diagnosticsExportVerbs, phrase::diagnosticsExportTopics}, Then::nothing);
    b.combine({phrase::diagnosticsFolderVerbs, phrase::diagnosticsFolderTopics, phrase::diagnosticsFolderPlaces},
              Then::nothing);
    b.combine({phrase::readinessAsks, phrase::readinessTopics}, Then::nothing);
    b.combine({phrase::readinessTopics, phrase::readinessNouns}, Then::nothing);
    b.combine({phrase::clipboardAsks, phrase::clipboardTopics}, Then::nothing);
    b.combine({phrase::clipboardTopics, phrase::clipboardNouns}, Then::nothing);
    b.combine({phrase::copyWord, phrase::replies, phrase::copyTargets}, Then::nothing);
    b.combine({phrase::saveVerbs, phrase::replies, phrase::saveTargets}, Then::nothing);
    b.combine({phrase::notesFolderVerbs, phrase::notesFolderTopics}, Then::nothing);
    b.combine({phrase::readNoteVerbs, phrase::noteWord}, Then::number);
    b.combine({phrase::openNoteVerbs, phrase::noteWord}, Then::number);
    b.combine({phrase::listNotesAsks, phrase::listNotesTopics}, Then::nothing);
    b.add(phrase::focusPrefixes, Then::name);
    b.add(phrase::scrollDown, Then::nothing);
    b.add(phrase::scrollUp, Then::nothing);
    b.add(phrase::browserInspect, Then::nothing);
    b.add(phrase::inspectVisible, Then::nothing);
    b.combine({phrase::openWord, phrase::browserCandidates}, Then::number);
    b.add(phrase::saveResult, Then::nothing);
    b.add(phrase::draftMessage, Then::freeText);
    b.add(phrase::clickElement, Then::number);
    b.add(phrase::typePrefixes, Then::freeText);
    b.add(phrase::searchPrefixes, Then::freeText);
    b.combine({phrase::pressPrefix, phrase::shortcutKeys}, Then::nothing);
    b.combine({phrase::linkedin, phrase::linkedinKinds}, Then::freeText);
    b.add(phrase::searchFor, Then::freeText);
    b.add(phrase::openPrefix, Then::name);
    b.add(phrase::openChrome, Then::nothing);
    for (PhraseList name : {PhraseList(phrase::videoSiteName), PhraseList(phrase::chromeName),
                            PhraseList(phrase::searchEngineName), PhraseList(phrase::browserName)})
        b.combine({phrase::openPrefix, name}, Then::nothing);
    b.add(phrase::openBrowser, Then::nothing);
    b.add(phrase::createWebsite, Then::freeText);
    return b;
}

} // namespace

const QList<SpokenPhrase> &spokenPhrases()
{
    // Kept whole: it owns the combined phrases that the list views.
    static const VocabularyBuilder vocabulary = buildVocabulary();
    return vocabulary.phrases();
}

} // namespace tavro::planner
