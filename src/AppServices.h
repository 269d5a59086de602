#pragma once

#include "core/Clock.h"
#include "platform/Defaults.h"
#include "services/AgentPlanner.h"
#include "services/AutomationService.h"
#include "services/BrowserUseService.h"
#include "services/ClipboardService.h"
#include "services/ComputerControlService.h"
#include "services/HttpClient.h"
#include "services/KeychainService.h"
#include "services/LaunchAtLoginService.h"
#include "services/LogStore.h"
#include "services/MCPConnectorStore.h"
#include "services/MemoryStore.h"
#include "services/ModelDiscoveryService.h"
#include "services/NoteWriterService.h"
#include "services/PromptQueueStore.h"
#include "services/ProviderSettingsStore.h"
#include "services/RoutineStore.h"
#include "services/SessionArchiveStore.h"
#include "services/SocialConnectorStore.h"
#include "services/SpeechInputService.h"
#include "services/SpeechOutputService.h"
#include "services/SubagentCoordinator.h"
#include "services/TaskHistoryStore.h"
#include "services/TaskRunnerService.h"
#include "services/TavroSkillMatcher.h"
#include "services/VoiceSettingsStore.h"
#include "services/VoiceTurnSettingsStore.h"
#include "services/WebsiteBuilderService.h"

#include <memory>

namespace tavro {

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
class SpeechSynthesizer;
class SpeechRecognizer;

// The composition root: builds every service once, with the Linux backends, in a fixed
// order (the keychain first), and keeps them for the whole run.
class AppServices {
public:
    AppServices();
    ~AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    Clock &clock() { return *m_clock; }
    Defaults &defaults() { return *m_defaults; }

    KeychainService &keychain() { return *m_keychain; }
    HttpClient &http() { return *m_http; }
    ProviderSettingsStore &providerSettings() { return *m_providerSettings; }
    ModelDiscoveryService &modelDiscovery() { return *m_modelDiscovery; }
    VoiceSettingsStore &voiceSettings() { return *m_voiceSettings; }
    VoiceTurnSettingsStore &voiceTurnSettings() { return *m_voiceTurnSettings; }
    SpeechOutputService &speechOutput() { return *m_speechOutput; }
    SpeechInputService &speechInput() { return *m_speechInput; }

    AgentPlanner &planner() { return m_planner; }
    TaskRunnerService &taskRunner() { return m_taskRunner; }
    ComputerControlService &computerControl() { return *m_computerControl; }
    AutomationService &automation() { return *m_automation; }
    BrowserUseService &browserUse() { return *m_browserUse; }
    LaunchAtLoginService &launchAtLogin() { return *m_launchAtLogin; }
    ClipboardService &clipboard() { return *m_clipboard; }
    NoteWriterService &notes() { return *m_notes; }
    WebsiteBuilderService &websiteBuilder() { return *m_websiteBuilder; }

    RoutineStore &routines() { return *m_routines; }
    TavroSkillMatcher &skills() { return m_skills; }
    SubagentCoordinator &subagents() { return *m_subagents; }
    MCPConnectorStore &mcpConnectors() { return *m_mcpConnectors; }
    SocialConnectorStore &socialConnectors() { return *m_socialConnectors; }
    MemoryStore &memories() { return *m_memories; }
    PromptQueueStore &promptQueue() { return *m_promptQueue; }
    SessionArchiveStore &sessionArchive() { return *m_sessionArchive; }
    TaskHistoryStore &taskHistory() { return *m_taskHistory; }
    LogStore &log() { return *m_log; }

private:
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Defaults> m_defaults;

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
    std::unique_ptr<SpeechSynthesizer> m_synthesizer;
    std::unique_ptr<SpeechRecognizer> m_recognizer;

    std::unique_ptr<KeychainService> m_keychain;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<ProviderSettingsStore> m_providerSettings;
    std::unique_ptr<ModelDiscoveryService> m_modelDiscovery;
    std::unique_ptr<VoiceSettingsStore> m_voiceSettings;
    std::unique_ptr<VoiceTurnSettingsStore> m_voiceTurnSettings;
    std::unique_ptr<SpeechOutputService> m_speechOutput;
    std::unique_ptr<SpeechInputService> m_speechInput;

    AgentPlanner m_planner;
    TaskRunnerService m_taskRunner;
    std::unique_ptr<ComputerControlService> m_computerControl;
    std::unique_ptr<AutomationService> m_automation;
    std::unique_ptr<BrowserUseService> m_browserUse;
    std::unique_ptr<LaunchAtLoginService> m_launchAtLogin;
    std::unique_ptr<ClipboardService> m_clipboard;
    std::unique_ptr<NoteWriterService> m_notes;
    std::unique_ptr<WebsiteBuilderService> m_websiteBuilder;

    std::unique_ptr<RoutineStore> m_routines;
    TavroSkillMatcher m_skills;
    std::unique_ptr<SubagentCoordinator> m_subagents;
    std::unique_ptr<MCPConnectorStore> m_mcpConnectors;
    std::unique_ptr<SocialConnectorStore> m_socialConnectors;
    std::unique_ptr<MemoryStore> m_memories;
    std::unique_ptr<PromptQueueStore> m_promptQueue;
    std::unique_ptr<SessionArchiveStore> m_sessionArchive;
    std::unique_ptr<TaskHistoryStore> m_taskHistory;
    std::unique_ptr<LogStore> m_log;
};

} // namespace tavro
