#pragma once

#include "platform/SpeechRecognizer.h"
#include "services/AgentPlanner.h"
#include "services/CommandGrammar.h"

#include <QSet>
#include <QString>

namespace tavro {

// How the recognizer's words for an utterance become the text of a request: which of its two
// readings is taken, and the words written as a typed request writes them.
class SpokenRequests {
public:
    // How well the grammar's words must fit their audio (SpeechRecognizer::HeardCommand::fit)
    // for its reading to be taken, by what the request would do. One that acts must fit at
    // least as well as any run of phones; one that only answers, lists or reads may fit up to
    // 15 per frame worse (set on the tuning voices of bench/speech_commands.cpp). A reading
    // that sends, buys, publishes or deletes is never taken: its free text after those words
    // fits any sounds, so only the general model's own words make such a request.
    static constexpr double fitToAct = 0;
    static constexpr double fitToAnswer = -15;

    SpokenRequests(const CommandGrammar &grammar, ModelCommands model);

    // The words as a typed request writes them: numbers after a number word in digits
    // ("click element seven": "click element 7"), a word of the commands the recognizer
    // heard as two ("you tube") as one.
    QString asTyped(const QString &heard) const;

    // The request heard in one utterance: the grammar's reading where its evidence is
    // enough for what it would do, otherwise the general model's words; either as typed.
    QString chosen(const QString &general, const std::optional<SpeechRecognizer::HeardCommand> &command) const;

    // Whether the request would act rather than only answer, list or read.
    bool acts(const QString &request) const;

private:
    enum class Effect { answers, acts, asksToConfirm };
    Effect effectOf(const QString &request) const;

    QSet<QString> m_numberWords;
    QSet<QString> m_words;
    ModelCommands m_model;
    AgentPlanner m_planner;
};

} // namespace tavro
