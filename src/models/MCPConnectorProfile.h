#pragma once

#include "core/EnumText.h"
#include "core/StoredJson.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace tavro {

// The settings of one tool server the assistant could use. Configuration only: nothing
// here starts a server, runs its command or opens a connection.
struct MCPConnectorProfile {
    enum class Transport { stdio, sse, http };
    enum class Status { available, enabled, needsConfiguration, planned, failed };
    enum class Risk { low, medium, high };

    QString id;
    QString name;
    QString subtitle;
    Transport transport = Transport::stdio;
    QString command;
    QString endpoint;
    bool isEnabled = false;
    Status status = Status::needsConfiguration;
    Risk risk = Risk::low;
    QString notes;
    std::optional<QStringList> availableTools;
    std::optional<QStringList> enabledTools;

    // The five built-in profiles, in their fixed order, all switched off.
    static const QList<MCPConnectorProfile> &defaults();

    bool operator==(const MCPConnectorProfile &) const = default;

    QJsonObject toJson() const;
    static std::expected<MCPConnectorProfile, json::JsonError> fromJson(const QJsonObject &object);
};

template <>
struct EnumTexts<MCPConnectorProfile::Transport> {
    static constexpr std::array<std::u16string_view, 3> texts{u"stdio", u"sse", u"http"};
};

template <>
struct EnumTexts<MCPConnectorProfile::Status> {
    static constexpr std::array<std::u16string_view, 5> texts{u"Available", u"Enabled", u"Needs setup", u"Planned",
                                                              u"Failed"};
};

template <>
struct EnumTexts<MCPConnectorProfile::Risk> {
    static constexpr std::array<std::u16string_view, 3> texts{u"Low", u"Medium", u"High"};
};

} // namespace tavro
