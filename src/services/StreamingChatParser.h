#pragma once

#include "core/StoredJson.h"

#include <QByteArrayView>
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

// The lines of one event, read as they arrive: each "data:" payload is read at once, so
// an event is never gathered and read again.
class EventReader {
public:
    // Lines of the event; CR and LF inside end a line too.
    void addLines(QStringView lines);
    // One line of the body as UTF-8, without its terminator.
    void addLine(QByteArrayView line);
    // The token of the lines so far; the reader starts a new event.
    StreamToken take();
    // Whether a payload so far said that the reply is complete: "[DONE]", or a choice
    // with a finish reason.
    bool sawEnd() const { return m_ended; }

private:
    void addDataLine(QStringView line);
    QString m_text;
    std::optional<StreamEventError> m_error;
    bool m_ended = false;
};

} // namespace StreamingChatParser

// Frames the lines of a streamed reply into events: lines gather until a blank line
// ends the event, and the end of the body ends the last one.
class ChatStreamFramer {
public:
    // One line of the body, without its terminator; a token when it ended an event.
    StreamToken line(QStringView line);
    // The same line as the body's UTF-8 bytes, read without converting the whole line.
    StreamToken line(QByteArrayView utf8);
    // The body has ended: the token of what is left.
    StreamToken finish();
    // Whether the reply said it was complete; a body that ends without that was cut off.
    bool sawEnd() const { return m_event.sawEnd(); }

private:
    StreamingChatParser::EventReader m_event;
};

} // namespace tavro
