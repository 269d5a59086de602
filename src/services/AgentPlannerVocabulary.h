#pragma once

#include <QList>
#include <QStringView>

namespace tavro::planner {

// What a spoken command may say, read from the planner's own phrase tables, so that a
// listener (the recognizer's command grammar) hears every phrase the planner acts on and a
// phrase added to a rule is heard too.
struct SpokenPhrase {
    enum class Then {
        nothing,  // the phrase is the whole command ("inspect ui", "press enter")
        number,   // an element, note or result number follows ("click element 3")
        name,     // an application or site name follows ("open firefox", "focus terminal")
        freeText, // the user's own words follow ("type ...", "search for ...")
    };
    QStringView phrase; // lower-case, as the rule tests it, without surrounding spaces
    Then then = Then::nothing;
    bool operator==(const SpokenPhrase &) const = default;
};

// Every phrase of the planner's rules that a person would say as or in a command, in rule
// order, each once.
const QList<SpokenPhrase> &spokenPhrases();

} // namespace tavro::planner
