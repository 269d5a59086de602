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
TEST(SpokenRequests, NumbersAfterNumberWordsAndSplitNamesReadAsTyped)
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
        {u"stop"_s, true},               {u"pause"_s, true},               {u"run routine 2"_s, true},
        {u"remember that i like tea"_s, true},
        {u"read note 2"_s, false},       {u"list my notes"_s, false},      {u"what time is it"_s, false},
        {u"inspect ui"_s, false},        {u"what app am i using"_s, false}, {u"draft message to anna"_s, false},
    };
    for (const auto &[request, acts] : cases)
        EXPECT_EQ(requests.acts(request), acts) << request.toStdString();
}

// The grammar's reading is taken where its words fit well enough for what it would do: a
// request that acts needs a better fit than one that answers; one that sends, buys or
// deletes is never the grammar's. Otherwise the general model's words are.
TEST(SpokenRequests, AnActingReadingNeedsABetterFitThanAnAnsweringOne)
{
    const SpokenRequests requests = programRequests();
    ASSERT_GT(SpokenRequests::fitToAct, SpokenRequests::fitToAnswer);
    const double between = (SpokenRequests::fitToAct + SpokenRequests::fitToAnswer) / 2;
    const struct {
        QString general;
        HeardCommand command;
        QString chosen;
    } cases[] = {
        {u"red knot to"_s, {u"read note 2"_s, between}, u"read note 2"_s},
        {u"what time is it"_s, {u"look at my screen"_s, between}, u"what time is it"_s},
        {u"look at my green"_s, {u"look at my screen"_s, SpokenRequests::fitToAct}, u"look at my screen"_s},
        {u"paul's"_s, {u"pause"_s, SpokenRequests::fitToAct - 1}, u"paul's"_s},
        {u"paul's"_s, {u"pause"_s, SpokenRequests::fitToAct}, u"pause"_s},
        {u"i think it will rain later"_s, {u"buy think it will rain later"_s, 50}, u"i think it will rain later"_s},
        {u"read note to"_s, {u"read note 2"_s, SpokenRequests::fitToAnswer - 1}, u"read note 2"_s},
        // Both readings agree once written as typed.
        {u"open you tube"_s, {u"open youtube"_s, -100}, u"open youtube"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(requests.chosen(c.general, c.command), c.chosen) << c.command.transcript.toStdString();
    // Without a reading of the grammar, the general model's words, as typed.
    EXPECT_EQ(requests.chosen(u"click element seven"_s, std::nullopt), u"click element 7"_s);
}

} // namespace
