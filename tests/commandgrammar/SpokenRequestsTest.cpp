#include "AppModel.h"
#include "services/CommandGrammar.h"
#include "services/SpokenRequests.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using HeardCommand = SpeechRecognizer::HeardCommand;

SpokenRequests programRequests()
{
    const ModelCommands model = AppModel::spokenCommands();
    return SpokenRequests(buildCommandGrammar(planner::spokenPhrases(), model), model);
}

// Whichever search gave the words, the planner reads them as it reads a typed request.
TEST(SpokenRequests, NumbersInACommandsNumberSlotAndSplitNamesReadAsTyped)
{
    const SpokenRequests requests = programRequests();
    const QList<std::pair<QString, QString>> cases{
        {u"click element seven"_s, u"click element 7"_s},
        {u"click element twenty one"_s, u"click element 21"_s},
        {u"read note two"_s, u"read note 2"_s},
        {u"read note to"_s, u"read note 2"_s},
        {u"open result one hundred and five"_s, u"open result 105"_s},
        {u"run routine three please"_s, u"run routine 3 please"_s},
        {u"open note 4"_s, u"open note 4"_s},
        {u"open you tube"_s, u"open youtube"_s},
        {u"search for you tube videos"_s, u"search for youtube videos"_s},
        // A number word without a number after it, and numbers elsewhere, stay words.
        {u"click element"_s, u"click element"_s},
        {u"i have two cats"_s, u"i have two cats"_s},
        {u"open note to self about lunch"_s, u"open note to self about lunch"_s},
        {u"what is two plus two"_s, u"what is two plus two"_s},
        // Only in a command's own number slot: the user's words after "type", "remember
        // that" or "search for" keep their numbers as said.
        {u"please click element seven"_s, u"please click element 7"_s},
        {u"run routine twenty one"_s, u"run routine 21"_s},
        {u"type leave a note one day"_s, u"type leave a note one day"_s},
        {u"type read note two"_s, u"type read note two"_s},
        {u"remember that my routine one is yoga"_s, u"remember that my routine one is yoga"_s},
        {u"search for note two ideas"_s, u"search for note two ideas"_s},
        {u"click element seven then type two"_s, u"click element 7 then type two"_s},
        // No word of a number is dropped: words that say more than one number stay words.
        {u"click element two hundred zero"_s, u"click element two hundred zero"_s},
        {u"click element one two"_s, u"click element one two"_s},
        {u"click element twenty zero"_s, u"click element twenty zero"_s},
        {u"click element zero"_s, u"click element 0"_s},
        {u"open result two hundred"_s, u"open result 200"_s},
    };
    for (const auto &[heard, typed] : cases)
        EXPECT_EQ(requests.asTyped(heard), typed) << heard.toStdString();
}

TEST(SpokenRequests, WhatActs)
{
    const SpokenRequests requests = programRequests();
    const QList<std::pair<QString, bool>> cases{
        {u"open youtube"_s, true},       {u"search for cats"_s, true},     {u"click element 3"_s, true},
        {u"look at my screen"_s, true},  {u"buy god"_s, true},             {u"press command w"_s, true},
        {u"run routine 2"_s, true},
        {u"remember that i like tea"_s, true},
        {u"read note 2"_s, false},       {u"list my notes"_s, false},      {u"what time is it"_s, false},
        {u"inspect ui"_s, false},        {u"stop"_s, false},               {u"pause"_s, false},        {u"what app am i using"_s, false}, {u"draft message to anna"_s, false},
    };
    for (const auto &[request, acts] : cases)
        EXPECT_EQ(requests.acts(request), acts) << request.toStdString();
}

// The grammar's reading is taken where its evidence is enough for what it would do: one
// that acts needs clearly more than one that answers, lists, reads or halts, one that sends
// or buys more still. Otherwise the general model's words are.
TEST(SpokenRequests, AnActingReadingNeedsStrongerEvidenceThanAnAnsweringOne)
{
    const SpokenRequests requests = programRequests();
    using R = SpokenRequests;
    const auto heard = [](QString transcript, double margin, double likeness, bool withFreeText = false) {
        return HeardCommand{std::move(transcript), withFreeText, margin, likeness};
    };
    // Enough for an answer, not for an act: margin and likeness just short of acting.
    const double weak = R::marginToAct - R::likenessWeight * 0.1 - 1;
    ASSERT_GT(weak, R::marginToAnswer);
    const struct {
        QString general;
        HeardCommand command;
        QString chosen;
    } cases[] = {
        {u"red knot to"_s, heard(u"read note 2"_s, weak, 0.1), u"read note 2"_s},
        {u"red knot to"_s, heard(u"read note 2"_s, R::marginToAnswer - 1, 0.9), u"red knot to"_s},
        {u"paul's"_s, heard(u"pause"_s, weak, 0.1), u"pause"_s},
        {u"what time is it"_s, heard(u"look at my screen"_s, weak, 0.1), u"what time is it"_s},
        {u"look at my green"_s, heard(u"look at my screen"_s, R::marginToAct, 0.5), u"look at my screen"_s},
        // A command with the user's words after it: the general model heard something like it.
        {u"hi hello world"_s, heard(u"type hello world"_s, 0, R::likenessToActOnText - 0.1, true), u"hi hello world"_s},
        {u"tie pello world"_s, heard(u"type hello world"_s, R::marginWithText, R::likenessToActOnText, true),
         u"type hello world"_s},
        // Sends, buys, publishes: only where the general model's sounds are nearly the same.
        {u"i think it will rain later"_s, heard(u"buy think it will rain later"_s, 50, 0.5, true),
         u"i think it will rain later"_s},
        {u"by new shoes"_s, heard(u"buy new shoes"_s, 0, R::likenessForHighRisk, true), u"buy new shoes"_s},
        // Where the general model's words act as well, the grammar's need only what an answer needs.
        {u"focus on youtube"_s, heard(u"open youtube"_s, weak, 0.1), u"open youtube"_s},
        // Both readings agree once written as typed.
        {u"open you tube"_s, heard(u"open youtube"_s, -100, 0), u"open youtube"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(requests.heard(c.general, c.command).request, c.chosen)
            << c.general.toStdString() << " / " << c.command.transcript.toStdString();
    // Without a reading of the grammar, the general model's words, as typed.
    EXPECT_EQ(requests.heard(u"click element seven"_s, std::nullopt).request, u"click element 7"_s);
}

// Near certain is the grammar's reading with every kind of evidence: the weighing search's
// posterior for each of its words, a margin, and either phones like the general model's with
// each of its words heard there in good part, or, for a command on its own, its fit to the
// sounds: each of its words nearly as good as the general model's words there, or the whole
// reading as good where the general model heard something like it.
TEST(SpokenRequests, NearCertainNeedsThePosteriorTheMarginAndTheWordsHeardOrFitting)
{
    const SpokenRequests requests = programRequests();
    using R = SpokenRequests;
    // Too far below the general model's words to stand on its fit alone.
    constexpr double poorFit = R::marginOnItsOwn - 4;
    const auto heard = [](double margin, double likeness, double wordPosterior, double wordsHeard = 1,
                          double wordMargin = R::wordMarginForCertainty - 1) {
        HeardCommand command{u"open google"_s, false, margin, likeness, wordPosterior, wordPosterior, wordsHeard};
        command.wordMargin = wordMargin;
        return command;
    };
    const struct {
        QString general;
        std::optional<HeardCommand> command;
        bool nearlyCertain;
    } cases[] = {
        {u"oh and google"_s,
         heard(R::marginForCertainty, R::likenessForCertainty, R::wordPosteriorForCertainty, R::wordsHeardForCertainty),
         true},
        {u"open google"_s, heard(0, 1, 1), true},
        {u"oh and google"_s, heard(0, 1, R::wordPosteriorForCertainty - 0.01), false},
        {u"oh and google"_s, heard(poorFit, R::likenessForCertainty - 0.01, 1), false},
        {u"oh and google"_s, heard(R::marginForCertainty - 0.01, 1, 1), false},
        // Alike as a whole, but one word of the reading hardly heard at all.
        {u"and google"_s, heard(poorFit, 0.8, 1, R::wordsHeardForCertainty - 0.01), false},
        // The general model heard other words, but each of the reading's fits its sounds about
        // as well as they do; not where one fits clearly worse, nor without the posterior or the
        // margin.
        {u"oh the opel wrote"_s, heard(poorFit, 0.1, 1, 0, R::wordMarginForCertainty), true},
        {u"oh the opel wrote"_s, heard(poorFit, 0.1, 1, 0, R::wordMarginForCertainty - 0.01), false},
        {u"oh the opel wrote"_s, heard(0, 0.1, R::wordPosteriorForCertainty - 0.01, 0, 0), false},
        {u"oh the opel wrote"_s, heard(R::marginForCertainty - 0.01, 0.1, 1, 0, 0), false},
        // The whole reading fits about as well, and the general model heard something like it.
        {u"oh and google"_s, heard(R::marginOnItsOwn, R::likenessOnItsOwn, 1, 0), true},
        {u"oh and google"_s, heard(R::marginOnItsOwn - 0.01, R::likenessOnItsOwn, 1, 0), false},
        {u"oh and google"_s, heard(R::marginOnItsOwn, R::likenessOnItsOwn - 0.01, 1, 0), false},
        // Without a reading of the grammar, or with the general model's words taken instead.
        {u"open google"_s, std::nullopt, false},
        {u"what time is it"_s, heard(R::marginToAnswer - 1, 1, 1), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(requests.heard(c.general, c.command).nearlyCertain, c.nearlyCertain)
            << c.general.toStdString() << " " << (c.command ? c.command->margin : 0);
}

// The user's own words after a command are weighed as well: what is searched for or stored
// is near certain only where the general model's lattice gives each of those words nearly
// all its weight and each fits its sounds clearly better than the grammar's run of phones
// there, however sure the command's own words are.
TEST(SpokenRequests, NearCertainWeighsTheUsersOwnWordsToo)
{
    const SpokenRequests requests = programRequests();
    using R = SpokenRequests;
    const auto heard = [](QString transcript, double freeTextPosterior, double freeTextWordMargin) {
        HeardCommand command{std::move(transcript), true, 0, 1, 1, 1, 1};
        command.freeTextPosterior = freeTextPosterior;
        command.freeTextWordMargin = freeTextWordMargin;
        return command;
    };
    const struct {
        QString words;
        double freeTextPosterior;
        double freeTextWordMargin;
        bool nearlyCertain;
    } cases[] = {
        {u"search for cats"_s, R::freeTextPosteriorForCertainty, R::freeTextWordMarginForCertainty, true},
        {u"search for payload but"_s, R::freeTextPosteriorForCertainty - 0.01, 30, false},
        {u"remember that my keys are in the kitchen"_s, 1, 20, true},
        {u"remember that my good early birthday and and humid"_s, 0.3, -5, false},
        // The language model sure of words the sounds hardly hold.
        {u"build a website for my degree"_s, 0.98, R::freeTextWordMarginForCertainty - 1.1, false},
        {u"google search for one for tomorrow"_s, 0.92, -3.9, false},
        // Nothing heard after the command: nothing of the user's was weighed.
        {u"search for"_s, 0, 0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(requests.heard(c.words, heard(c.words, c.freeTextPosterior, c.freeTextWordMargin)).nearlyCertain,
                  c.nearlyCertain)
            << c.words.toStdString();
    // The user's words are the general model's: where it did not hear the command itself, they
    // are not near certain however well the command's own words fit.
    HeardCommand unheard = heard(u"search for cats"_s, 1, 30);
    unheard.likeness = 0.1;
    unheard.wordsHeard = 0;
    unheard.wordMargin = 0;
    EXPECT_FALSE(requests.heard(u"search for cats"_s, unheard).nearlyCertain);
}

} // namespace
