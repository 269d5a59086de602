#pragma once

#include "core/StoredJson.h"
#include "models/SubagentRole.h"

#include <QList>
#include <QString>

#include <expected>

namespace tavro {

// A role's built-in profile: its title, the purpose shown to the user and the
// instruction sent as the specialist's system prompt.
struct SubagentProfile {
    SubagentRole id = SubagentRole::researcher;
    QString title;
    QString purpose;
    QString instruction;

    // One profile per role, in case order.
    static const QList<SubagentProfile> &defaults();

    bool operator==(const SubagentProfile &) const = default;

    QJsonObject toJson() const;
    static std::expected<SubagentProfile, json::JsonError> fromJson(const QJsonObject &object);
};

} // namespace tavro
