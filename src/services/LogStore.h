#pragma once

#include "models/LocalLogEntry.h"
#include "services/FileListStore.h"

namespace tavro {

// The action log file ("action-log.json" in the application's folder), newest first.
class LogStore : public FileListStore<LocalLogEntry, 200> {
public:
    static inline const QString kFileName = QStringLiteral("action-log.json");

    explicit LogStore(QString folder)
        : FileListStore(std::move(folder), kFileName)
    {
    }
};

} // namespace tavro
