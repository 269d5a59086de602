#pragma once

#include "platform/PermissionProbe.h"

#include <QList>

namespace tavro::test {

// Settings pages that a test says exist; records what was opened and asked for.
class FakePermissionProbe final : public PermissionProbe {
public:
    QList<Pane> openablePanes;
    QList<Pane> opened;
    int screenCaptureRequests = 0;
    bool microphone = true;

    bool canOpenSettings(Pane pane) const override { return openablePanes.contains(pane); }
    bool openSettings(Pane pane) override
    {
        if (!openablePanes.contains(pane))
            return false;
        opened.append(pane);
        return true;
    }
    void requestScreenCapture() override { ++screenCaptureRequests; }
    bool hasMicrophone() const override { return microphone; }
};

} // namespace tavro::test
