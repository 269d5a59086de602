#pragma once

#include "core/StoredJson.h"

#include <QJsonObject>

#include <expected>

namespace tavro {

// Live Talk timing and the system voice's rate, each kept within a fixed range.
struct VoiceTurnSettings {
    // Seconds after the last partial transcript before the heard text is sent.
    double silenceDelay = 1.15;
    // Seconds after a final transcript before it is sent.
    double finalTranscriptDelay = 0.55;
    // A partial transcript with fewer words is not sent automatically.
    int minimumWordCount = 2;
    // Listening time-out of one turn, in seconds.
    double maximumListeningDuration = 22;
    // Seconds after a spoken reply before listening again.
    double restartListeningDelay = 0.28;
    // Rate of the system voice, in words per minute.
    double macSpeechRate = 188;

    struct Range {
        double lower;
        double upper;
    };
    static constexpr Range silenceDelayRange{0.6, 2.6};
    static constexpr Range finalTranscriptDelayRange{0.25, 1.4};
    static constexpr int minimumWordCountLower = 1;
    static constexpr int minimumWordCountUpper = 5;
    static constexpr Range maximumListeningDurationRange{8, 45};
    static constexpr Range restartListeningDelayRange{0.1, 1.2};
    static constexpr Range macSpeechRateRange{145, 230};

    // A copy with every field clamped to its range (bounds inclusive).
    VoiceTurnSettings normalized() const;

    bool operator==(const VoiceTurnSettings &) const = default;

    QJsonObject toJson() const;
    // Needs all six keys: numbers, and an integer for minimumWordCount.
    static std::expected<VoiceTurnSettings, json::JsonError> fromJson(const QJsonObject &object);
};

} // namespace tavro
