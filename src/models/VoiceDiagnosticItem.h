#pragma once

#include "core/EnumText.h"
#include "models/ReadinessItem.h"

#include <QHashFunctions>

#include <QString>

namespace tavro {

// The layer of the voice pipeline that a diagnostics row reports on; the texts are the
// labels shown.
enum class VoiceDiagnosticLayer { microphone, speechToText, aiModel, textToSpeech, playback, interruption };

template <>
struct EnumTexts<VoiceDiagnosticLayer> {
    static constexpr std::array<std::u16string_view, 6> texts{u"Microphone",     u"Speech to text", u"AI model",
                                                              u"Text to speech", u"Playback",       u"Interruption"};
};

inline size_t qHash(VoiceDiagnosticLayer l, size_t seed = 0) { return enumTextHash(l, seed); }

} // namespace tavro

namespace tavro {

// One row of the voice diagnostics list; the application model fills it.
struct VoiceDiagnosticItem {
    using Layer = VoiceDiagnosticLayer;

    QString id;
    Layer layer = Layer::microphone;
    QString detail;
    ReadinessItem::State state = ReadinessItem::State::ready;

    bool operator==(const VoiceDiagnosticItem &) const = default;
};

} // namespace tavro
