#pragma once

#include <QString>

namespace tavro {

// One recognition result: the best transcription so far and whether it is final.
struct SpeechRecognitionUpdate {
    QString transcript;
    bool isFinal = false;
    bool operator==(const SpeechRecognitionUpdate &) const = default;
};

} // namespace tavro
