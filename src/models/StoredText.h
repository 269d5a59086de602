#pragma once

#include "core/TextUtils.h"

#include <QString>

namespace tavro {

// The most of one message's text that a stored copy keeps (the session archive, task
// history, the queue and memories in the settings file), in user-perceived characters.
// The chat keeps the whole text while the program runs; what is stored is rewritten on
// every save, and a reply of many megabytes would be rewritten whole each time.
inline constexpr qsizetype kStoredMessageLimit = 20'000;

// The text as a stored copy keeps it: whole, or its start and the mark where it was cut.
inline QString storedMessageText(const QString &text)
{
    if (text.size() <= kStoredMessageLimit)
        return text;
    return text::cappedForStorage(text, kStoredMessageLimit);
}

} // namespace tavro
