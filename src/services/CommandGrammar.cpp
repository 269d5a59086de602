/*
 * Builds the recognizer's grammar from phrase tables. Each phrase is reduced to plain spoken words
 * and sorted by what may follow it: nothing, a number or the user's own words. From the three
 * lists come the word set, the phrase lists, the spoken forms of numbers and names, and last the
 * JSGF text, which leaves out the rule of an empty list.
 */
#include "services/CommandGrammar.h"

#include "core/TextUtils.h"
#include "models/SkillCard.h"

#include <QSet>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

using Then = planner::SpokenPhrase::Then;

// The index is the number itself, so the order must not change.
constexpr std::array<QStringView, 20> smallNumbers{
    u"zero",    u"one",     u"two",       u"three",    u"four",     u"five",    u"six",
    u"seven",   u"eight",   u"nine",      u"ten",      u"eleven",   u"twelve",  u"thirteen",
    u"fourteen", u"fifteen", u"sixteen", u"seventeen", u"eighteen", u"nineteen",
};
// Indexed by the tens digit. The first two entries are placeholders, since numbers below twenty
// come from the other table.
constexpr std::array<QStringView, 10> tens{
    u"", u"", u"twenty", u"thirty", u"forty", u"fifty", u"sixty", u"seventy", u"eighty", u"ninety",
};

// Words of the tables that are no English word, as they are said.
constexpr std::array<std::pair<QStringView, QStringView>, 4> namesSaid{{
    {u"tavro", u"tab row"},
    {u"mcp", u"m c p"},
    {u"cmd", u"command"},
    {u"ctrl", u"control"},
}};

// Knows lower-case ASCII letters only, so text has to be lowered first; an accented letter acts as
// a break between words.
bool isWordCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'\'';
}

bool isNumber(QStringView word)
{
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The phrase as it is said: lower-cased, in words of letters, digits and apostrophes (what
// the recognizer's dictionary spells), everything else a break between words.
QStringList spokenWords(QStringView phrase)
{
    const QString lowered = text::lowered(phrase);
    QStringList words;
    QString word;
    for (QChar c : lowered) {
        if (isWordCharacter(c)) {
            word.append(c);
        } else if (!word.isEmpty()) {
            words.append(std::exchange(word, QString()));
        }
    }
    if (!word.isEmpty())
        words.append(word);
    // An apostrophe that only quotes ('em aside) is not part of the word.
    for (QString &w : words)
        while (w.startsWith(u'\'') || w.endsWith(u'\''))
            w = w.startsWith(u'\'') ? w.sliced(1) : w.chopped(1);
    // A word made of apostrophes alone has been stripped to nothing and must not leave a double
    // space in the joined phrase.
    words.removeAll(QString());
    return words;
}

// One list of alternatives, each once, in the order first given.
class Alternatives {
public:
    // The set answers whether a phrase was seen, the list keeps the order. A phrase without any
    // spoken word is ignored, as it would put an empty alternative into the rule.
    void add(const QStringList &words)
    {
        if (words.isEmpty())
            return;
        const QString phrase = words.join(u' ');
        if (m_seen.contains(phrase))
            return;
        m_seen.insert(phrase);
        m_phrases.append(phrase);
    }
    bool isEmpty() const { return m_phrases.isEmpty(); }
    // Gives a usable rule only when there is at least one phrase, so callers test isEmpty first.
    QString rule(QStringView name) const { return u"<"_s + name.toString() + u"> = "_s + m_phrases.join(u" | "_s) + u";\n"_s; }
    const QStringList &phrases() const { return m_phrases; }

private:
    QSet<QString> m_seen;
    QStringList m_phrases;
};

} // namespace

// Works down by size: 342 becomes "three hundred", then calls itself with 42 for "forty two".
// Round values such as 40 or 300 stop without a second part. Numbers outside 0 to 999 come back as
// digits.
QString spokenNumber(int n)
{
    if (n < 0 || n > 999)
        return QString::number(n);
    if (n < 20)
        return smallNumbers[size_t(n)].toString();
    if (n < 100) {
        const QString ten = tens[size_t(n / 10)].toString();
        return n % 10 ? ten + u' ' + smallNumbers[size_t(n % 10)].toString() : ten;
    }
    const QString hundreds = smallNumbers[size_t(n / 100)].toString() + u" hundred"_s;
    return n % 100 ? hundreds + u' ' + spokenNumber(n % 100) : hundreds;
}

// Fills the lists in order of precedence, then derives every part of the result from them, so the
// word set and the rules cannot disagree about a phrase.
CommandGrammar buildCommandGrammar(const QList<planner::SpokenPhrase> &plannerPhrases, const ModelCommands &model)
{
    // Duplicates are removed within one list only. A phrase that can stand alone and also take
    // words after it stays in both.
    Alternatives whole;
    Alternatives numbered;
    Alternatives dictated;
    const auto add = [&](QStringView phrase, Then then) {
        const QStringList words = spokenWords(phrase);
        switch (then) {
        case Then::nothing:
            whole.add(words);
            break;
        case Then::number:
            numbered.add(words);
            break;
        // Names and free text share a list because the grammar does not spell out either; both are
        // left to the dictation word.
        case Then::name:
        case Then::freeText:
            dictated.add(words);
            break;
        }
    };
    // The model's words come first: it acts on them before the planner sees a request.
    for (const QString &phrase : model.whole)
        add(phrase, Then::nothing);
    for (const QString &phrase : model.withNumber)
        add(phrase, Then::number);
    for (const QString &phrase : model.withText)
        add(phrase, Then::freeText);
    for (const planner::SpokenPhrase &phrase : plannerPhrases)
        add(phrase.phrase, phrase.then);
    for (const SkillCard &card : SkillCard::defaults())
        add(card.prompt, Then::nothing);

    // Collects the words of all three lists. Numbers are left out here and get a spoken form
    // instead, provided they have at most three digits, the range spokenNumber can say.
    CommandGrammar grammar;
    for (const Alternatives *list : {&whole, &numbered, &dictated})
        for (const QString &phrase : list->phrases())
            for (QStringView word : QStringView(phrase).split(u' '))
                if (!isNumber(word))
                    grammar.words.insert(word.toString());
    grammar.numberedPhrases = numbered.phrases();
    grammar.textPhrases = dictated.phrases();
    // Every number the grammar holds, spelled out for the recognizer.
    for (const Alternatives *list : {&whole, &numbered, &dictated})
        for (const QString &phrase : list->phrases())
            for (QStringView word : QStringView(phrase).split(u' '))
                if (isNumber(word) && word.size() <= 3)
                    grammar.spokenForms.insert(word.toString(), spokenNumber(word.toInt()));
    for (const auto &[name, said] : namesSaid)
        grammar.spokenForms.insert(name.toString(), said.toString());
    // The digits become the alternatives of the number rule, while the spoken forms map each to
    // its words, such as "21" to "twenty one".
    QStringList numbers;
    for (int n = 1; n <= CommandGrammar::largestNumber; ++n) {
        numbers.append(QString::number(n));
        grammar.spokenForms.insert(QString::number(n), spokenNumber(n));
    }

    QStringList command;
    QString rules;
    if (!whole.isEmpty()) {
        command.append(u"<whole>"_s);
        rules += whole.rule(u"whole");
    }
    // The number rule is written only together with the numbered phrases, the one place that
    // refers to it.
    if (!numbered.isEmpty()) {
        command.append(u"<numbered> <number>"_s);
        rules += numbered.rule(u"numbered");
        rules += u"<number> = "_s + numbers.join(u" | "_s) + u";\n"_s;
    }
    if (!dictated.isEmpty()) {
        // The user's words are optional: "search for" alone is a request too.
        command.append(u"<dictated> ["_s + CommandGrammar::dictationWord.toString() + u"]"_s);
        rules += dictated.rule(u"dictated");
    }
    // With no phrases at all the result is just this header, without a public rule. Otherwise the
    // public rule joins the parts present, for example "<whole> | <numbered> <number>", and the
    // rules they name follow it.
    grammar.jsgf = u"#JSGF V1.0;\ngrammar commands;\n"_s;
    if (!command.isEmpty())
        grammar.jsgf += u"public <command> = "_s + command.join(u" | "_s) + u";\n"_s + rules;
    return grammar;
}

} // namespace tavro
