#pragma once

#include "core/StoredJson.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <expected>

namespace tavro {

// One line of the action log, the assistant's audit trail.
struct LocalLogEntry {
    QUuid id;
    QDateTime createdAt;
    QString message;

    static LocalLogEntry make(QString message, QDateTime createdAt);

    bool operator==(const LocalLogEntry &) const = default;

    QJsonObject toJson() const;
    static std::expected<LocalLogEntry, json::JsonError> fromJson(const QJsonObject &object);
};

} // namespace tavro
