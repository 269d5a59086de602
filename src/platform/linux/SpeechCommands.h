#pragma once

#include <QHash>
#include <QString>

namespace tavro {

// The commands the recognizer listens for beside its general language model, made above
// this layer from what the program acts on.
struct SpeechCommands {
    // A JSGF grammar whose public rule is <command>.
    QString grammar;
    // The word of the grammar that stands for the user's own words ("search for ...").
    QString dictationWord;
    // How words of the grammar that the dictionary lacks are said ("21": "twenty one").
    QHash<QString, QString> spokenForms;

    bool operator==(const SpeechCommands &) const = default;
};

} // namespace tavro
