#include "services/SpokenRequests.h"

#include "core/TextUtils.h"

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

constexpr std::array<QStringView, 20> units{
    u"zero",     u"one",     u"two",     u"three",     u"four",     u"five",     u"six",
    u"seven",    u"eight",   u"nine",    u"ten",       u"eleven",   u"twelve",   u"thirteen",
    u"fourteen", u"fifteen", u"sixteen", u"seventeen", u"eighteen", u"nineteen",
};
constexpr std::array<QStringView, 8> tens{
    u"twenty", u"thirty", u"forty", u"fifty", u"sixty", u"seventy", u"eighty", u"ninety",
};
// Heard for a number where nothing follows the number word: "read note to".
constexpr std::array<std::pair<QStringView, int>, 3> soundsLikeNumber{{{u"to", 2}, {u"too", 2}, {u"for", 4}}};

int indexIn(auto &table, QStringView word)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == word)
            return int(i);
    return -1;
}

struct Number {
    int value = 0;
    qsizetype words = 0;
};

bool isNumberWord(const QStringList &words, qsizetype i)
{
    return i < words.size() &&
           (indexIn(units, words[i]) >= 0 || indexIn(tens, words[i]) >= 0 || words[i] == u"hundred");
}

// The number said by the words from `at` on ("twenty one", "one hundred and five"); none
// when they say none, or more than one number ("two hundred zero", "one two"): no word of
// what was said is dropped for a number it did not say.
std::optional<Number> numberAt(const QStringList &words, qsizetype at)
{
    const auto unit = [&](qsizetype i) { return i < words.size() ? indexIn(units, words[i]) : -1; };
    const auto ten = [&](qsizetype i) { return i < words.size() ? indexIn(tens, words[i]) : -1; };
    qsizetype i = at;
    int value = 0;
    bool hundreds = false;
    if (const int u = unit(i); u >= 1 && u <= 9 && i + 1 < words.size() && words[i + 1] == u"hundred") {
        value = u * 100;
        hundreds = true;
        i += 2;
        if (i + 1 < words.size() && words[i] == u"and" && (unit(i + 1) >= 1 || ten(i + 1) >= 0))
            ++i;
    }
    if (const int t = ten(i); t >= 0) {
        value += (t + 2) * 10;
        ++i;
        if (const int u = unit(i); u >= 1 && u <= 9) {
            value += u;
            ++i;
        }
    } else if (const int u = unit(i); u >= (hundreds ? 1 : 0)) {
        value += u;
        ++i;
    }
    if (i > at)
        return isNumberWord(words, i) ? std::nullopt : std::optional(Number{value, i - at});
    if (at == words.size() - 1)
        for (const auto &[word, n] : soundsLikeNumber)
            if (words[at] == word)
                return Number{n, 1};
    return std::nullopt;
}

// Where `phrase` is said as whole words in `words`, from `from` on; -1 where it is not.
qsizetype phraseAt(const QStringList &words, const QStringList &phrase, qsizetype from = 0)
{
    for (qsizetype i = from; i + phrase.size() <= words.size(); ++i)
        if (std::equal(phrase.begin(), phrase.end(), words.begin() + i))
            return i;
    return -1;
}

QList<QStringList> wordLists(const QStringList &phrases)
{
    QList<QStringList> lists;
    for (const QString &phrase : phrases)
        lists.append(phrase.split(u' ', Qt::SkipEmptyParts));
    return lists;
}

bool containsPhrase(QStringView text, const QStringList &phrases)
{
    return std::any_of(phrases.begin(), phrases.end(), [&](const QString &phrase) { return text.contains(phrase); });
}

} // namespace

SpokenRequests::SpokenRequests(const CommandGrammar &grammar, ModelCommands model)
    : m_numbered(wordLists(grammar.numberedPhrases))
    , m_withText(wordLists(grammar.textPhrases))
    , m_words(grammar.words)
    , m_model(std::move(model))
{
}

std::optional<qsizetype> SpokenRequests::numberSlot(const QStringList &words) const
{
    // The first command said decides: one that takes a number has its slot right after it;
    // after one that takes the user's words, every word is theirs, numbers too. Of two
    // that start at the same word, the longer ("open note" before "open").
    qsizetype first = words.size();
    qsizetype length = 0;
    bool numbered = false;
    const auto consider = [&](const QList<QStringList> &phrases, bool takesNumber) {
        for (const QStringList &phrase : phrases) {
            const qsizetype at = phraseAt(words, phrase);
            if (at >= 0 && (at < first || (at == first && phrase.size() > length))) {
                first = at;
                length = phrase.size();
                numbered = takesNumber;
            }
        }
    };
    consider(m_numbered, true);
    consider(m_withText, false);
    if (!numbered || first + length >= words.size())
        return std::nullopt;
    return first + length;
}

QString SpokenRequests::asTyped(const QString &heard) const
{
    QStringList words = heard.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        const QString joined = words[i] + words[i + 1];
        if (joined.size() >= 5 && m_words.contains(joined)) {
            words[i] = joined;
            words.removeAt(i + 1);
        }
    }
    if (const std::optional<qsizetype> slot = numberSlot(words)) {
        if (const std::optional<Number> n = numberAt(words, *slot)) {
            words[*slot] = QString::number(n->value);
            words.remove(*slot + 1, n->words - 1);
        }
    }
    return words.join(u' ');
}

SpokenRequests::Effect SpokenRequests::effectOf(const QString &request) const
{
    const QString lowered = text::lowered(text::trimmedOfPunctuation(request));
    if (m_model.whole.contains(lowered))
        return Effect::halts;
    // The model finds its own commands anywhere in a request ("... run routine 2").
    if (containsPhrase(lowered, m_model.withText) || containsPhrase(lowered, m_model.withNumber))
        return Effect::acts;
    const AgentTask task = m_planner.plan(request, SafetyMode::autopilotSafe);
    if (task.action.kind() == ActionKind::needsConfirmation)
        return Effect::asksToConfirm;
    return task.riskLevel == AgentTask::RiskLevel::low ? Effect::answers : Effect::acts;
}

bool SpokenRequests::acts(const QString &request) const
{
    const Effect effect = effectOf(request);
    return effect == Effect::acts || effect == Effect::asksToConfirm;
}

bool SpokenRequests::halts(const QString &request) const
{
    return effectOf(request) == Effect::halts;
}

bool SpokenRequests::enough(const SpeechRecognizer::HeardCommand &command, Effect effect, Effect general) const
{
    if (effect == Effect::asksToConfirm)
        return command.likeness >= likenessForHighRisk && command.margin >= marginWithText;
    // Where the general model's words would act too, taking the grammar's only puts one
    // reading that acts in place of another.
    if (effect == Effect::acts && general != Effect::acts && general != Effect::asksToConfirm) {
        if (command.withFreeText)
            return command.likeness >= likenessToActOnText && command.margin >= marginWithText;
        return command.margin + likenessWeight * command.likeness >= marginToAct;
    }
    return command.margin >= marginToAnswer;
}

bool SpokenRequests::nearlyCertain(const SpeechRecognizer::HeardCommand &command)
{
    if (command.wordPosterior < wordPosteriorForCertainty || command.margin < marginForCertainty)
        return false;
    const bool heardByBoth = command.likeness >= likenessForCertainty && command.wordsHeard >= wordsHeardForCertainty;
    if (command.withFreeText)
        return heardByBoth && command.freeTextPosterior >= freeTextPosteriorForCertainty &&
               command.freeTextWordMargin >= freeTextWordMarginForCertainty;
    return heardByBoth || command.wordMargin >= wordMarginForCertainty ||
           (command.margin >= marginOnItsOwn && command.likeness >= likenessOnItsOwn);
}

SpokenRequests::Heard SpokenRequests::heard(const QString &general,
                                            const std::optional<SpeechRecognizer::HeardCommand> &command) const
{
    const QString words = asTyped(general);
    // The general model's words alone are never near certain: nothing weighs them.
    if (!command)
        return {words, false};
    const QString commanded = asTyped(command->transcript);
    if (commanded == words)
        return {commanded, nearlyCertain(*command)};
    if (!enough(*command, effectOf(commanded), effectOf(words)))
        return {words, false};
    return {commanded, nearlyCertain(*command)};
}

} // namespace tavro
