#pragma once

#include <QString>

namespace tavro {

// One recognition result: the best transcription so far and whether it is final. A final
// one tells too whether it was heard for near certain, the user's own words after a command
// included; a request that acts or stores and was not waits for the user's Confirm.
struct SpeechRecognitionUpdate {
    QString transcript;
    bool isFinal = false;
    bool nearlyCertain = false;
    bool operator==(const SpeechRecognitionUpdate &) const = default;
};

} // namespace tavro
