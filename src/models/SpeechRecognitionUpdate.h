#pragma once

#include <QString>

namespace tavro {

// One recognition result: the best transcription so far and whether it is final. A final
// one tells too whether it was heard for near certain; a request that acts and was not
// waits for the user's Confirm.
struct SpeechRecognitionUpdate {
    QString transcript;
    bool isFinal = false;
    bool nearlyCertain = false;
    bool operator==(const SpeechRecognitionUpdate &) const = default;
};

} // namespace tavro
