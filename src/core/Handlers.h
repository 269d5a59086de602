#pragma once

#include <QString>

#include <QCoroTask>

#include <expected>
#include <functional>

// The callbacks the application model hands to the services below it. The services
// know the model only through these.
namespace tavro {

// Receives one non-empty streamed token. Runs on the main thread; the stream waits for
// it to return before it reads on. Never throws.
using TokenHandler = std::function<QCoro::Task<void>(QString token)>;

// A failure handed to a handler: the user-facing reason.
struct HandlerError {
    QString message;
    bool operator==(const HandlerError &) const = default;
};

// Called at most once per utterance with the fallback message, when the chosen voice
// could not speak and another one was used.
using SpeechFallbackHandler = std::function<void(const QString &message)>;

// Called at most once per utterance when speaking ends, from any thread.
using SpeechCompletionHandler = std::function<void()>;

} // namespace tavro
