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
    // The evidence the grammar's reading needs (SpeechRecognizer::HeardCommand), by what the
    // request would do; otherwise the general model's words are taken. Set on the tuning
    // voices of bench/speech_commands.cpp, reported on voices it never used.
    //
    // One that answers, lists or reads, or only stops, pauses or resumes the assistant's own
    // work, or one read where the general model's words would act as well: its words fit the
    // sounds at most 30 a frame worse than the general model's.
    static constexpr double marginToAnswer = -30;
    // One that acts, the whole request: margin + 20 x likeness at least -16 (a question is no
    // clipboard or screen request because its first words sound like one). A reading taken
    // wrongly here still waits for Confirm, showing what was heard, unless heard for near
    // certain, so the bar is set for the most requests planned as typed.
    static constexpr double likenessWeight = 20;
    static constexpr double marginToAct = -16;
    // One that acts on words of the user's after it ("type ...", "search for ..."): the few
    // sounds of its command fit almost any start of a sentence, so the general model must have
    // heard something like them (likeness at least 0.5), and a margin of at least -15.
    static constexpr double likenessToActOnText = 0.5;
    static constexpr double marginWithText = -15;
    // One that sends, buys, publishes or deletes: clearly more, likeness at least 0.85 ("by"
    // for "buy", "sent" for "send") and a margin of at least -15; its free text is the
    // general model's.
    static constexpr double likenessForHighRisk = 0.85;
    // Near certain: the reading's every word has nearly all the weight of the lattice of the
    // search that weighs it, its words fit the sounds not much worse than the general model's,
    // and the general model heard much the same phones, a good part of each of the reading's
    // words among them. Without the words' share, "look at my screen" said through a
    // microphone by a voice no set had met ran as "read my screen" unasked: the general model
    // heard "add to my screen", alike enough as a whole, but a third of "read". Below the
    // likeness asked for, the tuning voices and rooms hold misreadings the other checks pass
    // ("read note 31" for "read note 2", "stop" for "press tab").
    // A command without words of the user's after it may stand on its own fit instead, where
    // the general model heard little of it (a voice or room its language model knows badly:
    // "oh the opel wrote" for "open note four"): each of its words fits its own sounds nearly
    // as well as the general model's words there, or, the general model having heard something
    // like it, the whole reading does. In the tuning voices and rooms no misreading fit that
    // well ("look at this" for "search for cats": a word 8 a frame worse).
    // Where the user's own words follow the command, the general model must have heard the
    // command itself, since those words are its own; each of them has nearly all the weight
    // of its word lattice, and fits its sounds clearly better than the run of phones the
    // grammar heard there. Without them, a search for "pizza near me" heard as "pete's under
    // me" ran unasked, and a memory was stored of words nobody said; the lattice alone is sure
    // of "build a website for my degree" for "... bakery" through a rumbling room, and of
    // "google search for one for tomorrow".
    // Set on the tuning voices and rooms, heard one by one, in the list's order and in long
    // sessions, where no reading that passed it was another task or other words
    // (bench/speech_commands.cpp).
    static constexpr double wordPosteriorForCertainty = 0.95;
    static constexpr double marginForCertainty = -25;
    static constexpr double likenessForCertainty = 0.6;
    static constexpr double wordsHeardForCertainty = 0.4;
    static constexpr double wordMarginForCertainty = -6;
    static constexpr double marginOnItsOwn = -6;
    static constexpr double likenessOnItsOwn = 0.4;
    static constexpr double freeTextPosteriorForCertainty = 0.92;
    static constexpr double freeTextWordMarginForCertainty = 7;

    SpokenRequests(const CommandGrammar &grammar, ModelCommands model);

    // The words as a typed request writes them: the number in a command's own number slot in
    // digits ("click element seven": "click element 7"), a word of the commands the
    // recognizer heard as two ("you tube") as one. The user's own words after a command keep
    // their numbers as said ("type leave a note one day").
    QString asTyped(const QString &heard) const;

    // The request heard in one utterance, as typed, and whether it was heard for near
    // certain: only then does a request that acts run without the user's Confirm.
    struct Heard {
        QString request;
        bool nearlyCertain = false;
        bool operator==(const Heard &) const = default;
    };
    // The grammar's reading where its evidence is enough for what it would do, otherwise
    // the general model's words. Near certain: the grammar's reading, where the lattice of
    // its own search gives each of its words nearly all the weight and the general model's
    // words fit the sounds no better (nearlyCertain below).
    Heard heard(const QString &general, const std::optional<SpeechRecognizer::HeardCommand> &command) const;
    static bool nearlyCertain(const SpeechRecognizer::HeardCommand &command);

    // Whether the request would act rather than only answer, list or read, or stop, pause or
    // resume the assistant.
    bool acts(const QString &request) const;
    // Whether it is one of the stop, pause and continue words.
    bool halts(const QString &request) const;

private:
    enum class Effect { answers, halts, acts, asksToConfirm };
    Effect effectOf(const QString &request) const;
    bool enough(const SpeechRecognizer::HeardCommand &command, Effect effect, Effect general) const;

    std::optional<qsizetype> numberSlot(const QStringList &words) const;

    QList<QStringList> m_numbered;
    QList<QStringList> m_withText;
    QSet<QString> m_words;
    ModelCommands m_model;
    AgentPlanner m_planner;
};

} // namespace tavro
