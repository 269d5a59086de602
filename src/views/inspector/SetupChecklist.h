#pragma once

#include "AppModel.h"
#include "models/ReadinessItem.h"

#include <QList>
#include <QString>

namespace tavro {

// What the setup checklist is computed from: the model's settings and statuses as they
// are now.
struct SetupChecklistInput {
    QString providerTestStatus;
    QString providerName;
    QString modelName;
    QString microphonePermissionDetail;
    ReadinessItem::State microphonePermissionState = ReadinessItem::State::warning;
    QString speechPermissionDetail;
    ReadinessItem::State speechPermissionState = ReadinessItem::State::warning;
    QString computerControlStatus;
    QString voiceProviderID;
    QString voiceProviderName;
    QString voiceAPIKeyStatus;

    static SetupChecklistInput of(const AppModel &model);
};

// The six checks of the inspector's setup checklist, in order: AI provider, model,
// microphone, speech, accessibility, voice. Their texts are the inspector's own, not
// those of the chat's setup card.
QList<ReadinessItem> setupChecklistItems(const SetupChecklistInput &input);

// How many of the items are ready.
int readyCount(const QList<ReadinessItem> &items);

} // namespace tavro
