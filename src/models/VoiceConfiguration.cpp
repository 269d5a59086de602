/*
 * Supplies the default voice choice and converts a choice to and from JSON. The keys written must
 * stay identical to those read, since reading needs every one of them.
 */
#include "models/VoiceConfiguration.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

VoiceConfiguration VoiceConfiguration::defaultConfiguration()
{
    // Filled by position: all five fields are strings, so reordering them in the struct would
    // still compile but mix up the values.
    return VoiceConfiguration{u"macos"_s, u"System Voice"_s, u"system"_s, u"system-default"_s, QString()};
}

QJsonObject VoiceConfiguration::toJson() const
{
    QJsonObject o;
    o.insert(u"providerID"_s, providerID);
    o.insert(u"providerName"_s, providerName);
    o.insert(u"modelName"_s, modelName);
    o.insert(u"voiceID"_s, voiceID);
    o.insert(u"baseURL"_s, baseURL);
    return o;
}

std::expected<VoiceConfiguration, json::JsonError> VoiceConfiguration::fromJson(const QJsonObject &object)
{
    json::ObjectReader r(object, u"the voice configuration"_s);
    VoiceConfiguration c;
    c.providerID = r.string(u"providerID"_s);
    c.providerName = r.string(u"providerName"_s);
    c.modelName = r.string(u"modelName"_s);
    c.voiceID = r.string(u"voiceID"_s);
    c.baseURL = r.string(u"baseURL"_s);
    if (!r.ok())
        return std::unexpected(r.error());
    return c;
}

} // namespace tavro
