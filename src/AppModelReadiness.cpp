#include "AppModel.h"

#include "platform/LoginItem.h"
#include "platform/RunningApplications.h"
#include "platform/ScreenCapture.h"
#include "platform/SpeechRecognizer.h"
#include "services/ComputerControlService.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

using State = ReadinessItem::State;
using Authorization = SpeechRecognizer::Authorization;

struct PermissionRow {
    QString detail;
    State state;
};

// `texts` in the order denied or restricted, not determined, authorized, unknown.
PermissionRow permissionRow(Authorization authorization, const std::array<QString, 4> &texts)
{
    switch (authorization) {
    case Authorization::denied:
    case Authorization::restricted:
        return {texts[0], State::actionNeeded};
    case Authorization::notDetermined:
        return {texts[1], State::warning};
    case Authorization::authorized:
        return {texts[2], State::ready};
    }
    return {texts[3], State::warning};
}

} // namespace

QCoro::Task<void> AppModel::refreshComputerControlStatus(bool prompt)
{
    const JobGuard alive = guard();
    const auto front = m_platform.runningApplications.frontmostApplication();
    const bool named = front && front->localizedName && !front->localizedName->isEmpty();
    assign(Field::activeApplicationName, m_activeApplicationName, named ? *front->localizedName : u"Unknown app"_s);

    const bool trusted = co_await m_computerControl.isAccessibilityTrusted(prompt);
    if (!alive)
        co_return;
    assign(Field::computerControlStatus, m_computerControlStatus,
           trusted
               ? u"Ready. Accessibility permission is enabled."_s
               : u"Needs Accessibility permission for browser inspection, clicking, typing, and keyboard control."_s);

    AdvancedComputerUseReport report = co_await m_computerControl.advancedReport();
    if (!alive)
        co_return;
    assign(Field::computerUseReport, m_computerUseReport, std::move(report));
    refreshAgentTools();
    refreshVoiceDiagnostics();
}

void AppModel::refreshLaunchAtLoginStatus()
{
    const LoginItemStatus status = m_platform.loginItem.status();
    assign(Field::launchAtLoginEnabled, m_launchAtLoginEnabled, status == LoginItemStatus::enabled);
    QString text = u"Login item status is unknown."_s;
    switch (status) {
    case LoginItemStatus::notRegistered:
        text = u"Tavro Agent is not set to open at login."_s;
        break;
    case LoginItemStatus::enabled:
        text = u"Tavro Agent will open automatically when you log in."_s;
        break;
    case LoginItemStatus::requiresApproval:
        text = u"macOS needs approval in System Settings > General > Login Items."_s;
        break;
    case LoginItemStatus::notFound:
        text = u"Install Tavro Agent in Applications before enabling login startup."_s;
        break;
    }
    assign(Field::launchAtLoginStatus, m_launchAtLoginStatus, text);
}

void AppModel::refreshPrivacyPermissionStatus()
{
    const SpeechRecognizer &recognizer = m_platform.speechRecognizer;

    const PermissionRow microphone =
        permissionRow(recognizer.microphoneAuthorization(),
                      {u"Needs permission in System Settings > Privacy & Security > Microphone."_s,
                       u"Not requested yet. Click Request Mic."_s, u"Ready. Microphone access is enabled."_s,
                       u"Microphone permission status is unknown."_s});
    assign(Field::microphonePermissionDetail, m_microphonePermissionDetail, microphone.detail);
    assign(Field::microphonePermissionState, m_microphonePermissionState, microphone.state);

    const PermissionRow speech =
        permissionRow(recognizer.speechAuthorization(),
                      {u"Needs permission in System Settings > Privacy & Security > Speech Recognition."_s,
                       u"Not requested yet. Click Request Speech."_s, u"Ready. Speech Recognition is enabled."_s,
                       u"Speech Recognition permission status is unknown."_s});
    assign(Field::speechPermissionDetail, m_speechPermissionDetail, speech.detail);
    assign(Field::speechPermissionState, m_speechPermissionState, speech.state);

    // The check never asks the user.
    const bool captureAllowed = m_platform.screenCapture.isCaptureAllowed();
    assign(Field::screenRecordingPermissionDetail, m_screenRecordingPermissionDetail,
           captureAllowed ? u"Ready. Screen Recording is enabled."_s
                          : u"Needed for Look at my screen and screenshot vision."_s);
    assign(Field::screenRecordingPermissionState, m_screenRecordingPermissionState,
           captureAllowed ? State::ready : State::warning);

    refreshAgentTools();
    refreshVoiceDiagnostics();
}

} // namespace tavro
