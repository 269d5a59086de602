/*
 * Turns the model's provider, permission and voice settings into a list of setup checks.
 * SetupChecklistInput::of copies the values out of the model, setupChecklistItems derives the
 * items from that copy alone, and readyCount counts the result. The rules therefore need no model
 * and can be run on any set of values.
 */
#include "views/inspector/SetupChecklist.h"

#include "core/TextUtils.h"
#include "models/KeyStatusTexts.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

using State = ReadinessItem::State;


// The caller picks the state for "not ready": a missing model gives actionNeeded, the other checks
// derived here give warning.
State readyIf(bool ready, State otherwise) { return ready ? State::ready : otherwise; }

} // namespace

SetupChecklistInput SetupChecklistInput::of(const AppModel &model)
{
    // Designated initialisers must follow the order of the struct's declaration. A field left out
    // here would quietly keep its default.
    return {
        .providerTestStatus = model.providerTestStatus(),
        .providerName = model.providerConfig().providerName,
        .modelName = model.providerConfig().modelName,
        .microphonePermissionDetail = model.microphonePermissionDetail(),
        .microphonePermissionState = model.microphonePermissionState(),
        .speechPermissionDetail = model.speechPermissionDetail(),
        .speechPermissionState = model.speechPermissionState(),
        .computerControlStatus = model.computerControlStatus(),
        .voiceProviderID = model.voiceConfig().providerID,
        .voiceProviderName = model.voiceConfig().providerName,
        .voiceAPIKeyStatus = model.voiceAPIKeyStatus(),
    };
}

QList<ReadinessItem> setupChecklistItems(const SetupChecklistInput &in)
{
    // The word must come first, so "Connected to a provider" passes and "Not connected" does not.
    const bool connected = text::lowered(in.providerTestStatus).startsWith(u"connected"_s);
    // A name of blanks counts as chosen: only an empty one is missing.
    const bool hasModel = !in.modelName.isEmpty();
    // Compared as written, without lowering: a status that starts with "ready" does not count.
    const bool computerReady = in.computerControlStatus.startsWith(u"Ready"_s);
    const bool systemVoice = in.voiceProviderID == kSystemVoiceProviderID;
    // The ids serve as row keys in the panel, so they must stay distinct. Microphone and speech
    // pass through with the state the model gave them. The system voice is ready without a key;
    // another voice needs its key status to equal the saved text exactly.
    return {
        {u"ai"_s, u"AI provider connected"_s, connected ? in.providerName : u"Test your provider in Settings"_s,
         readyIf(connected, State::warning)},
        {u"model"_s, u"Model selected"_s, hasModel ? in.modelName : u"Choose a model"_s,
         readyIf(hasModel, State::actionNeeded)},
        {u"mic"_s, u"Microphone"_s, in.microphonePermissionDetail, in.microphonePermissionState},
        {u"speech"_s, u"Speech recognizer"_s, in.speechPermissionDetail, in.speechPermissionState},
        {u"accessibility"_s, u"Accessibility bus"_s,
         computerReady ? u"Desktop control ready"_s : u"Needed for typing and clicks"_s,
         readyIf(computerReady, State::warning)},
        {u"voice"_s, u"Voice ready"_s, systemVoice ? u"System voice"_s : in.voiceProviderName,
         readyIf(systemVoice || in.voiceAPIKeyStatus == kVoiceKeySavedStatus, State::warning)},
    };
}

int readyCount(const QList<ReadinessItem> &items)
{
    // Warning and actionNeeded both count as not ready.
    return int(std::ranges::count(items, State::ready, &ReadinessItem::state));
}

} // namespace tavro
