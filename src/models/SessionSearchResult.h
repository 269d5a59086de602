#pragma once

#include "models/SessionArchiveEntry.h"

#include <QString>
#include <QUuid>

namespace tavro {

// One hit of one archive search; every hit gets a new identity. Never stored.
struct SessionSearchResult {
    QUuid id;
    SessionArchiveEntry entry;
    QString snippet;

    bool operator==(const SessionSearchResult &) const = default;
};

} // namespace tavro
