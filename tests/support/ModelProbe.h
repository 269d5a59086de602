#pragma once

#include "AppModel.h"

namespace tavro::test {

// Reads and sets the model's private state where a test must see it.
struct ModelProbe {
    static const std::optional<QUuid> &activeTaskHistoryID(const AppModel &model)
    {
        return model.m_activeTaskHistoryID;
    }
    static void setActiveTaskHistoryID(AppModel &model, std::optional<QUuid> id)
    {
        model.m_activeTaskHistoryID = id;
    }
    static bool routineMonitorRuns(const AppModel &model) { return model.m_routineMonitorTask.hasJob(); }
};

} // namespace tavro::test
