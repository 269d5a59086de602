#pragma once

#include "core/StoredJson.h"

#include <QString>
#include <QStringView>

#include <expected>
#include <optional>

namespace tavro {

// Why an event of a streamed reply ended the stream.
struct StreamEventError {
    enum class Kind {
        unreadable, // a data payload that is not a readable stream event (the JSON reader's error)
        provider,   // the provider reported an error inside the stream (its own message)
    };
    Kind kind = Kind::unreadable;
    QString text;

    QString message() const { return text; }
    bool operator==(const StreamEventError &) const = default;
};

using StreamToken = std::expected<std::optional<QString>, StreamEventError>;

namespace StreamingChatParser {

// The token of one event (its lines, each followed by a line feed): the delta contents of
// its "data:" payloads joined, or no value when they carry no text.
StreamToken token(QStringView event);

} // namespace StreamingChatParser

// Frames the lines of a streamed reply into events: lines gather until a blank line
// ends the event, and the end of the body ends the last one.
class ChatStreamFramer {
public:
    // One line of the body, without its terminator; a token when it ended an event.
    StreamToken line(QStringView line);
    // The body has ended: the token of what is left.
    StreamToken finish();

private:
    QString m_event;
};

} // namespace tavro
