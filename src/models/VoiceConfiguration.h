#pragma once

#include "core/StoredJson.h"

#include <QJsonObject>
#include <QString>

#include <expected>

namespace tavro {

// The voice the user chose: provider, model, voice and the address of its requests.
struct VoiceConfiguration {
    QString providerID;
    QString providerName;
    QString modelName;
    QString voiceID;
    QString baseURL;

    // The system voice with its default voice.
    static VoiceConfiguration defaultConfiguration();

    bool operator==(const VoiceConfiguration &) const = default;

    // One object with the five field names as keys and text values.
    QJsonObject toJson() const;
    // Needs all five keys with text values; other keys are ignored.
    static std::expected<VoiceConfiguration, json::JsonError> fromJson(const QJsonObject &object);
};

} // namespace tavro
