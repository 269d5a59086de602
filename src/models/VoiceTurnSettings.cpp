/*
 * Converts the Live Talk settings to and from JSON and brings them into range. Reading and range
 * checking are separate steps: fromJson accepts numbers outside the ranges, so a caller that needs
 * bounded values must call normalized() on the result. That call returns a copy and leaves the
 * original as it was.
 */
#include "models/VoiceTurnSettings.h"

#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

// A value that is not above the lower bound (NaN included) becomes the lower bound.
double clamped(double value, VoiceTurnSettings::Range range)
{
    // The negated test is what catches NaN, for which every ordering comparison is false; written
    // as value < range.lower, it would let NaN through both checks.
    if (!(value > range.lower))
        value = range.lower;
    if (value > range.upper)
        value = range.upper;
    return value;
}

} // namespace

VoiceTurnSettings VoiceTurnSettings::normalized() const
{
    VoiceTurnSettings s = *this;
    s.silenceDelay = clamped(silenceDelay, silenceDelayRange);
    s.finalTranscriptDelay = clamped(finalTranscriptDelay, finalTranscriptDelayRange);
    // Both bounds are allowed values: 0 becomes 1, 9 becomes 5, and 5 stays.
    s.minimumWordCount = std::clamp(minimumWordCount, minimumWordCountLower, minimumWordCountUpper);
    s.maximumListeningDuration = clamped(maximumListeningDuration, maximumListeningDurationRange);
    s.restartListeningDelay = clamped(restartListeningDelay, restartListeningDelayRange);
    s.macSpeechRate = clamped(macSpeechRate, macSpeechRateRange);
    return s;
}

QJsonObject VoiceTurnSettings::toJson() const
{
    QJsonObject o;
    o.insert(u"silenceDelay"_s, silenceDelay);
    o.insert(u"finalTranscriptDelay"_s, finalTranscriptDelay);
    o.insert(u"minimumWordCount"_s, minimumWordCount);
    o.insert(u"maximumListeningDuration"_s, maximumListeningDuration);
    o.insert(u"restartListeningDelay"_s, restartListeningDelay);
    o.insert(u"macSpeechRate"_s, macSpeechRate);
    return o;
}

std::expected<VoiceTurnSettings, json::JsonError> VoiceTurnSettings::fromJson(const QJsonObject &object)
{
    json::ObjectReader r(object, u"the Live Talk settings"_s);
    VoiceTurnSettings s;
    s.silenceDelay = r.number(u"silenceDelay"_s);
    s.finalTranscriptDelay = r.number(u"finalTranscriptDelay"_s);
    // Held in 64 bits until it is narrowed below: 4294967296 cast straight to int would wrap to 0,
    // which normalized() turns into 1 instead of 5.
    const qint64 words = r.integer(u"minimumWordCount"_s);
    s.maximumListeningDuration = r.number(u"maximumListeningDuration"_s);
    s.restartListeningDelay = r.number(u"restartListeningDelay"_s);
    s.macSpeechRate = r.number(u"macSpeechRate"_s);
    if (!r.ok())
        return std::unexpected(r.error());
    // Out-of-range counts are clamped later; keep them within int first.
    s.minimumWordCount = int(std::clamp<qint64>(words, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return s;
}

} // namespace tavro
