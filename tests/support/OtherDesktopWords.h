#pragma once

#include <QRegularExpression>
#include <QString>

namespace tavro::test {

// Words of another desktop: on Linux a text the user reads, or a model is sent, that holds
// one of them is false. Its permission panes count too: here the accessibility bus, an X11
// session and the recognizer's files are what is needed. Whole words only, so a name such as
// PhraseFinder or Options is not one. Kept in step with tools/linux_words.py.
inline bool namesAnotherDesktop(const QString &text)
{
    static const QRegularExpression words(QStringLiteral(
        R"(\b(?i:macos|keychains?)\b|(?i:cmd\+)|\b(?:i?Macs?|MacBooks?|Finder|Safari|Option|Apple)\b)"
        R"(|System Settings|Screen Recording|Speech Recognition|Accessibility permission)"
        R"(|Login Items|Privacy & Security|[⌘⌥⌃])"));
    return words.match(text).hasMatch();
}

} // namespace tavro::test
