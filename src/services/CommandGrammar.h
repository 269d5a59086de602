#pragma once

#include "services/AgentPlannerVocabulary.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tavro {

// The commands the recognizer listens for beside its general model, as a JSGF grammar whose
// public rule is <command>. Numbers are written in digits, as a typed request writes them,
// and `spokenForms` says how each is spoken ("21" is "twenty one"), so a heard command reads
// like the typed one; it says the same of the tables' names that are no English word
// ("tavro"). The word `dictationWord` stands where the user's own words follow a
// command ("search for ..."): the recognizer takes those from its general model.
struct CommandGrammar {
    static constexpr QStringView dictationWord = u"_dictation_";
    // Spoken numbers run from one to this.
    static constexpr int largestNumber = 99;

    QString jsgf;
    QHash<QString, QString> spokenForms;
    // The commands a number follows ("click element", "read note", "run routine"), those the
    // user's own words or a name follow ("type", "search for", "open"), and every word of the
    // grammar's phrases: what the recognizer's words are read against.
    QStringList numberedPhrases;
    QStringList textPhrases;
    QSet<QString> words;

    bool operator==(const CommandGrammar &) const = default;
};

// What the model answers itself before a request reaches the planner: its stop, pause and
// continue words, and the commands that take the user's words or a number after them
// ("remember that ...", "run routine 2").
struct ModelCommands {
    QStringList whole;
    QStringList withText;
    QStringList withNumber;
};

// Builds the grammar from the planner's spoken phrases, the model's own commands and the
// prompts of the skill cards. A phrase is lower-cased and said without punctuation.
CommandGrammar buildCommandGrammar(const QList<planner::SpokenPhrase> &plannerPhrases, const ModelCommands &model);

// A number as it is said: 21 is "twenty one". From zero to 999.
QString spokenNumber(int n);

} // namespace tavro
