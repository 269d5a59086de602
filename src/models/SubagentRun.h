#pragma once

#include "core/EnumText.h"
#include "core/StoredJson.h"
#include "models/SubagentRole.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <optional>

namespace tavro {

// One specialist's part in one swarm. Never stored.
struct SubagentRun {
    enum class State { pending, running, completed, failed };

    QUuid id;
    SubagentRole role = SubagentRole::researcher;
    QString title;
    QString prompt;
    State state = State::pending;
    // A status word while waiting or working, then the answer or the failure message.
    QString summary;
    // The tool in use while the run runs.
    std::optional<QString> currentTool;
    QStringList events;
    QDateTime createdAt;
    QDateTime updatedAt;

    // A new pending run, waiting, with a new identity.
    static SubagentRun make(SubagentRole role, QString title, QString prompt, const QDateTime &now);

    bool operator==(const SubagentRun &) const = default;

    QJsonObject toJson() const;
    static std::expected<SubagentRun, json::JsonError> fromJson(const QJsonObject &object);
};

template <>
struct EnumTexts<SubagentRun::State> {
    static constexpr std::array<std::u16string_view, 4> texts{u"Pending", u"Running", u"Done", u"Failed"};
};

inline size_t qHash(SubagentRun::State s, size_t seed = 0) { return enumTextHash(s, seed); }

} // namespace tavro
