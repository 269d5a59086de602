#pragma once

#include <QStringView>

#include <cstddef>
#include <initializer_list>

// Small text helpers shared by the planner's rules and its phrase tests.
namespace tavro::planner {

// True when the text contains at least one phrase, anywhere, also inside a longer word.
bool containsAny(QStringView text, std::initializer_list<QStringView> phrases);
template <std::size_t N>
bool containsAny(QStringView text, const QStringView (&phrases)[N])
{
    for (QStringView phrase : phrases)
        if (text.contains(phrase))
            return true;
    return false;
}

// The code point that starts at / ends just before UTF-16 offset i; 0 outside the text.
char32_t codePointAt(QStringView text, qsizetype i);
char32_t codePointBefore(QStringView text, qsizetype i);

// A letter, a number or a combining mark (which belongs to the letter before it).
bool isWordCharacter(char32_t c);

} // namespace tavro::planner
