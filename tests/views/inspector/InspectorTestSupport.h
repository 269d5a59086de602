#pragma once

#include "models/TaskRunStep.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "views/TabsTestSupport.h"

namespace tavro::test {

// The inspector's widgets are laid out like the tabs: offscreen, in English (US).
class InspectorTest : public TabTest {};

inline TaskRunStep runStep(const QString &title, TaskRunStep::State state, const QString &detail = {})
{
    return TaskRunStep{QUuid::createUuid(), title, detail, state};
}

} // namespace tavro::test
