#pragma once

#include "core/Clock.h"
#include "platform/Defaults.h"
#include "platform/FilePicker.h"
#include "services/AgentPlanner.h"
#include "services/AutomationService.h"
#include "services/BrowserUseService.h"
#include "services/ClipboardService.h"
#include "services/ComputerControlService.h"
#include "services/HttpClient.h"
#include "services/KeychainService.h"
#include "services/LaunchAtLoginService.h"
#include "services/LogStore.h"
#include "services/MCPConnectorService.h"
#include "services/MCPConnectorStore.h"
#include "services/MemoryStore.h"
#include "services/ModelDiscoveryService.h"
#include "services/NoteWriterService.h"
#include "services/PromptQueueStore.h"
#include "services/ProviderSettingsStore.h"
#include "services/RoutineService.h"
#include "services/RoutineStore.h"
#include "services/SessionArchiveStore.h"
#include "services/SocialConnectorService.h"
#include "services/SocialConnectorStore.h"
#include "services/SpeechInputService.h"
#include "services/SpeechOutputService.h"
#include "services/SubagentCoordinator.h"
#include "services/TaskHistoryStore.h"
#include "services/TaskRunnerService.h"
#include "services/TavroSkillMatcher.h"
#include "services/TavroSkillStore.h"
#include "services/VoiceSettingsStore.h"
#include "services/WebsiteBuilderService.h"

#include <QCoroTask>

#include <memory>

namespace tavro {

class AppModel;
class X11Display;
class X11RunningApplications;
class SecretStore;
class Accessibility;
class WindowList;
class InputEvents;
class Workspace;
class Pasteboard;
class LoginItem;
class SystemSettings;
class PermissionProbe;
class SpeechSynthesizer;
class SpeechRecognizer;
class Screens;
class ScreenCapture;
class Folders;

// The composition root: builds every backend and service once, with the Linux backends,
// in a fixed order (the keychain first), then the application model, and keeps them all
// for the whole run. Building reads nothing: the stored state loads in start(), or before
// it through the model's loadStoredState().
class AppServices {
public:
    // The file picker is a dialog of the window layer; without one, choosing files
    // answers with none.
    explicit AppServices(std::unique_ptr<FilePicker> filePicker = nullptr);
    ~AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    // Opens the backends that start-up needs off the GUI thread, then runs the model's
    // start-up load (which loads the stored state first where that has not been done yet).
    // Never fails; call it once, with the event loop running, once the first window is on
    // screen.
    QCoro::Task<void> start();

    AppModel &model() { return *m_model; }

    Clock &clock() { return *m_clock; }
    Defaults &defaults() { return *m_defaults; }
    Folders &folders() { return *m_folders; }
    // The windows reveal files and place themselves by the pointer through these.
    Workspace &workspace() { return *m_workspace; }
    Screens &screens() { return *m_screens; }
    // The application the user works in, which a closing window gives the keyboard back to.
    RunningApplications &runningApplications();

    KeychainService &keychain() { return *m_keychain; }
    HttpClient &http() { return *m_http; }
    ProviderSettingsStore &providerSettings() { return *m_providerSettings; }
    VoiceSettingsStore &voiceSettings() { return *m_voiceSettings; }
    SpeechInputService &speechInput() { return *m_speechInput; }
    SpeechOutputService &speechOutput() { return *m_speechOutput; }
    AutomationService &automation() { return *m_automation; }
    AgentPlanner &planner() { return m_planner; }
    LogStore &log() { return *m_log; }
    TaskHistoryStore &taskHistory() { return *m_taskHistory; }
    LaunchAtLoginService &launchAtLogin() { return *m_launchAtLogin; }
    ModelDiscoveryService &modelDiscovery() { return *m_modelDiscovery; }
    MemoryStore &memories() { return *m_memories; }
    WebsiteBuilderService &websiteBuilder() { return *m_websiteBuilder; }
    ComputerControlService &computerControl() { return *m_computerControl; }
    TaskRunnerService &taskRunner() { return m_taskRunner; }
    BrowserUseService &browserUse() { return *m_browserUse; }
    ClipboardService &clipboard() { return *m_clipboard; }
    NoteWriterService &notes() { return *m_notes; }
    RoutineStore &routines() { return *m_routines; }
    SubagentCoordinator &subagents() { return *m_subagents; }
    MCPConnectorStore &mcpConnectors() { return *m_mcpConnectors; }
    PromptQueueStore &promptQueue() { return *m_promptQueue; }
    TavroSkillMatcher &skills() { return m_skills; }
    SessionArchiveStore &sessionArchive() { return *m_sessionArchive; }
    SocialConnectorStore &socialConnectors() { return *m_socialConnectors; }

private:
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<Folders> m_folders;

    // Platform backends.
    std::unique_ptr<SecretStore> m_secretStore;
    std::shared_ptr<X11Display> m_display;
    std::shared_ptr<X11RunningApplications> m_runningApplications;
    std::unique_ptr<Accessibility> m_accessibility;
    std::unique_ptr<WindowList> m_windowList;
    std::unique_ptr<InputEvents> m_inputEvents;
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<Pasteboard> m_pasteboard;
    std::unique_ptr<LoginItem> m_loginItem;
    std::unique_ptr<SystemSettings> m_systemSettings;
    std::unique_ptr<PermissionProbe> m_permissionProbe;
    std::unique_ptr<SpeechSynthesizer> m_synthesizer;
    std::unique_ptr<SpeechRecognizer> m_recognizer;
    std::unique_ptr<Screens> m_screens;
    std::unique_ptr<ScreenCapture> m_screenCapture;
    std::unique_ptr<FilePicker> m_filePicker;

    // The services, in the order they are built.
    std::unique_ptr<KeychainService> m_keychain;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<ProviderSettingsStore> m_providerSettings;
    std::unique_ptr<VoiceSettingsStore> m_voiceSettings;
    std::unique_ptr<SpeechInputService> m_speechInput;
    std::unique_ptr<SpeechOutputService> m_speechOutput;
    std::unique_ptr<AutomationService> m_automation;
    AgentPlanner m_planner;
    std::unique_ptr<LogStore> m_log;
    std::unique_ptr<TaskHistoryStore> m_taskHistory;
    std::unique_ptr<LaunchAtLoginService> m_launchAtLogin;
    std::unique_ptr<ModelDiscoveryService> m_modelDiscovery;
    std::unique_ptr<MemoryStore> m_memories;
    std::unique_ptr<WebsiteBuilderService> m_websiteBuilder;
    std::unique_ptr<ComputerControlService> m_computerControl;
    TaskRunnerService m_taskRunner;
    std::unique_ptr<BrowserUseService> m_browserUse;
    std::unique_ptr<ClipboardService> m_clipboard;
    std::unique_ptr<NoteWriterService> m_notes;
    std::unique_ptr<RoutineStore> m_routines;
    RoutineService m_routineService;
    std::unique_ptr<SubagentCoordinator> m_subagents;
    std::unique_ptr<MCPConnectorStore> m_mcpConnectors;
    MCPConnectorService m_mcpConnectorService;
    std::unique_ptr<PromptQueueStore> m_promptQueue;
    TavroSkillStore m_skillStore;
    TavroSkillMatcher m_skills;
    std::unique_ptr<SessionArchiveStore> m_sessionArchive;
    std::unique_ptr<SocialConnectorStore> m_socialConnectors;
    SocialConnectorService m_socialConnectorService;

    std::unique_ptr<AppModel> m_model;
};

} // namespace tavro
