#include "AppModel.h"
#include "services/CommandGrammar.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using Then = planner::SpokenPhrase::Then;

// The alternatives of each rule of the grammar, by rule name.
QHash<QString, QStringList> rulesOf(const QString &jsgf)
{
    QHash<QString, QStringList> rules;
    static const QRegularExpression rule(u"^(?:public )?<(\\w+)> = (.*);$"_s);
    for (const QString &line : jsgf.split(u'\n'))
        if (const auto match = rule.match(line); match.hasMatch())
            rules.insert(match.captured(1), match.captured(2).split(u" | "_s));
    return rules;
}

CommandGrammar programGrammar()
{
    return buildCommandGrammar(planner::spokenPhrases(), AppModel::spokenCommands());
}

TEST(CommandGrammar, NumbersAreSaidAsWords)
{
    const QList<std::pair<int, QString>> cases{
        {0, u"zero"_s},           {7, u"seven"_s},        {13, u"thirteen"_s},
        {20, u"twenty"_s},        {21, u"twenty one"_s},  {99, u"ninety nine"_s},
        {100, u"one hundred"_s},  {115, u"one hundred fifteen"_s}, {342, u"three hundred forty two"_s},
    };
    for (const auto &[n, said] : cases)
        EXPECT_EQ(spokenNumber(n), said) << n;
}

// What the planner, the model and the skill cards act on, each where the recognizer hears
// what follows it.
TEST(CommandGrammar, EachCommandTakesWhatFollowsIt)
{
    const auto rules = rulesOf(programGrammar().jsgf);
    const QList<std::pair<QString, QString>> cases{
        {u"stop"_s, u"whole"_s},
        {u"let me take over"_s, u"whole"_s},
        {u"continue"_s, u"whole"_s},
        {u"open youtube"_s, u"whole"_s},
        {u"press enter"_s, u"whole"_s},
        {u"scroll down"_s, u"whole"_s},
        {u"draft a clear friendly message do not send it"_s, u"whole"_s},
        {u"click element"_s, u"numbered"_s},
        {u"run routine"_s, u"numbered"_s},
        {u"open"_s, u"dictated"_s},
        {u"search for"_s, u"dictated"_s},
        {u"type"_s, u"dictated"_s},
        {u"remember that"_s, u"dictated"_s},
    };
    for (const auto &[phrase, rule] : cases)
        EXPECT_TRUE(rules.value(rule).contains(phrase)) << phrase.toStdString() << " in <" << rule.toStdString()
                                                       << ">";
    EXPECT_EQ(rules.value(u"command"_s),
              QStringList({u"<whole>"_s, u"<numbered> <number>"_s, u"<dictated> [_dictation_]"_s}));
}

// Every word is one the recognizer can be told how to say: letters, digits, apostrophes;
// each number has its spoken form, and no rule repeats or holds an empty alternative.
TEST(CommandGrammar, EveryWordCanBeSaid)
{
    const CommandGrammar grammar = programGrammar();
    static const QRegularExpression word(u"^[a-z0-9']+$"_s);
    static const QRegularExpression number(u"^[0-9]+$"_s);
    const auto rules = rulesOf(grammar.jsgf);
    for (const QString &name : {u"whole"_s, u"numbered"_s, u"dictated"_s, u"number"_s}) {
        const QStringList &alternatives = rules.value(name);
        ASSERT_FALSE(alternatives.isEmpty()) << name.toStdString();
        EXPECT_EQ(QSet<QString>(alternatives.begin(), alternatives.end()).size(), alternatives.size())
            << name.toStdString();
        for (const QString &alternative : alternatives) {
            const QStringList words = alternative.split(u' ');
            EXPECT_FALSE(words.contains(QString())) << alternative.toStdString();
            for (const QString &w : words) {
                EXPECT_TRUE(word.match(w).hasMatch()) << w.toStdString() << " in " << alternative.toStdString();
                if (number.match(w).hasMatch()) {
                    EXPECT_FALSE(grammar.spokenForms.value(w).isEmpty()) << w.toStdString();
                }
            }
        }
    }
    EXPECT_EQ(grammar.spokenForms.value(u"3"_s), u"three"_s);
    EXPECT_EQ(grammar.spokenForms.value(u"30"_s), u"thirty"_s); // "use all 30 agents ..."
}

// The grammar is made from the tables it is given: a phrase the planner gains is heard too,
// written as the planner writes it.
TEST(CommandGrammar, APhraseAddedToTheTablesIsHeard)
{
    const QList<planner::SpokenPhrase> phrases{{u"Show desktop #2", Then::nothing},
                                               {u"zoom to", Then::number},
                                               {u"ask: the swarm", Then::freeText},
                                               {u"don't move", Then::nothing}};
    const auto rules = rulesOf(buildCommandGrammar(phrases, ModelCommands{}).jsgf);
    EXPECT_TRUE(rules.value(u"whole"_s).contains(u"show desktop 2"_s));
    EXPECT_TRUE(rules.value(u"whole"_s).contains(u"don't move"_s));
    EXPECT_EQ(rules.value(u"numbered"_s), QStringList{u"zoom to"_s});
    EXPECT_EQ(rules.value(u"dictated"_s), QStringList{u"ask the swarm"_s});
}

} // namespace
