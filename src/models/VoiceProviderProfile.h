#pragma once

#include "core/EnumText.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

namespace tavro {

// One row of the built-in voice provider table. Never stored, never edited.
struct VoiceProviderProfile {
    // Whether playback works for the provider; shown to the user.
    enum class Status { working, planned };

    QString id;
    QString name;
    QString baseURL;
    QString defaultModel;
    QString defaultVoice;
    QStringList models;
    QStringList voices;
    QString notes;
    Status status = Status::planned;

    bool operator==(const VoiceProviderProfile &) const = default;
};

template <>
struct EnumTexts<VoiceProviderProfile::Status> {
    static constexpr std::array<std::u16string_view, 2> texts{u"Working", u"Planned"};
};

inline size_t qHash(VoiceProviderProfile::Status s, size_t seed = 0) { return enumTextHash(s, seed); }

// Rows hash alike only when all fields are equal.
inline size_t qHash(const VoiceProviderProfile &p, size_t seed = 0)
{
    return qHashMulti(seed, p.id, p.name, p.baseURL, p.defaultModel, p.defaultVoice, p.models, p.voices, p.notes,
                      p.status);
}

} // namespace tavro
