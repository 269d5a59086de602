#pragma once

#include <QRegularExpression>
#include <QString>

namespace tavro::test {

// Words of another desktop: on Linux a text the user reads, or a model is sent, that holds
// one of them is false.
inline bool namesAnotherDesktop(const QString &text)
{
    static const QRegularExpression words(QStringLiteral(
        R"(macOS|\bMac\b|Finder|Safari|Keychain|\bOption\b|System Settings|Apple|[⌘⌥⌃]|(?i:cmd\+))"));
    return words.match(text).hasMatch();
}

} // namespace tavro::test
