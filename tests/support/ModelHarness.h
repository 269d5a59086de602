#pragma once

#include "AppModel.h"
#include "core/Clock.h"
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
#include "support/FakeAccessibility.h"
#include "support/FakeAudioPlayer.h"
#include "support/FakeFilePicker.h"
#include "support/FakeInputEvents.h"
#include "support/FakeLoginItem.h"
#include "support/FakePermissionProbe.h"
#include "support/FakePasteboard.h"
#include "support/FakeRunningApplications.h"
#include "support/FakeScreenCapture.h"
#include "support/FakeScreens.h"
#include "support/FakeSecretStore.h"
#include "support/FakeSpeechRecognizer.h"
#include "support/FakeSpeechSynthesizer.h"
#include "support/FakeWindowList.h"
#include "support/FakeWorkspace.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificates.h"
#include "support/MemoryDefaults.h"
#include "support/TempFolders.h"

#include <memory>
#include <optional>

namespace tavro::test {

// The application model on the real services and stores, over in-memory defaults,
// temporary folders, a fake keyring, a manual clock and a double of every platform
// service. Nothing is built until start() or build(); until then a test may plant what
// the stores and the keyring hold.
//
//   ModelHarness h;
//   AppModel &model = h.start({.providerKey = u"sk-test"_s, .safetyMode = u"Draft only"_s});
class ModelHarness {
public:
    // A state stored before the model starts. Unset parts stay as a first launch has them.
    struct Given {
        // The keychain items of the chat and voice provider keys, saved for the origins of the
        // given (or default) configurations.
        std::optional<QString> providerKey = std::nullopt;
        std::optional<QString> voiceKey = std::nullopt;
        // The keys as an earlier version saved them: without an origin in the keyring.
        bool keysWithoutOrigin = false;
        std::optional<ProviderConfiguration> providerConfig = std::nullopt;
        std::optional<VoiceConfiguration> voiceConfig = std::nullopt;
        // The stored safety-mode text, as the user's defaults hold it.
        std::optional<QString> safetyMode = std::nullopt;
        bool onboardingCompleted = false;
        FakeSecretStore::State keyring = FakeSecretStore::State::available;
        bool accessibilityTrusted = false;
        // The front application's name; none leaves no front application.
        std::optional<QString> frontApplication = std::nullopt;
    };

    // The provider's local server speaks plain http, or TLS with the tests' own certificate.
    explicit ModelHarness(LocalHttpServer::Scheme scheme = LocalHttpServer::Scheme::http);
    ~ModelHarness();
    ModelHarness(const ModelHarness &) = delete;
    ModelHarness &operator=(const ModelHarness &) = delete;

    // Stores the given state, builds the model and runs its start-up load to the end.
    AppModel &start(const Given &given);
    AppModel &start() { return start(Given{}); }
    // Stores the given state and builds the model without loading it.
    AppModel &build(const Given &given);
    AppModel &build() { return build(Given{}); }
    AppModel &model() { return *m_model; }
    bool hasModel() const { return m_model != nullptr; }
    // Drops the model, as when the window that started a job goes away first.
    void destroyModel() { m_model.reset(); }

    // The folder of the action log and the task history.
    QString applicationFolder() const { return LogStore::applicationFolderIn(folders.applicationSupport()); }

private:
    LocalHttpServer::Scheme m_scheme;

public:
    // Platform doubles.
    ManualClock clock;
    MemoryDefaults defaults;
    TempFolders folders;
    FakeSecretStore secrets;
    FakeAccessibility accessibility;
    FakeRunningApplications applications;
    FakeWindowList windows;
    FakeInputEvents input;
    FakeWorkspace workspace;
    FakePasteboard pasteboard;
    FakeLoginItem loginItem;
    FakeSpeechSynthesizer synthesizer;
    std::shared_ptr<FakeAudioPlayer::Log> players = std::make_shared<FakeAudioPlayer::Log>();
    FakeSpeechRecognizer recognizer;
    FakeScreens screens;
    FakeScreenCapture screenCapture;
    FakeFilePicker filePicker;
    FakePermissionProbe permissionProbe;
    LocalHttpServer server{m_scheme};
    // Set before build() to run the model on another recognizer (a real one) instead of
    // `recognizer`; it must outlive the harness's model.
    SpeechRecognizer *recognizerInUse = nullptr;
    // Set before build() to speak through another speech output (the real voices) instead
    // of `speechOutput`; it must outlive the harness's model.
    SpeechOutputService *speechOutputInUse = nullptr;
    // Set before build() to choose files through another picker (the real dialog) instead of
    // `filePicker`; it must outlive the harness's model.
    FilePicker *filePickerInUse = nullptr;
    // Set before build() to ask another probe (the desktop's own) what the desktop has,
    // instead of `permissionProbe`; it must outlive the harness's model.
    PermissionProbe *permissionProbeInUse = nullptr;
    // Set before build() to keep what the model itself stores in the user's defaults (the
    // safety mode, onboarding, kept provider tests) and read their readability from other
    // defaults (a real settings file) instead of `defaults`; they must outlive the model.
    Defaults *defaultsInUse = nullptr;
    // The parts of the desktop a desktop test runs the model on instead of the doubles.
    struct Desktop {
        ComputerControlService &computerControl;
        BrowserUseService &browserUse;
        AutomationService &automation;
        RunningApplications &runningApplications;
        Workspace &workspace;
        Screens &screens;
        ScreenCapture &screenCapture;
    };
    // Set before build(); the parts must outlive the harness's model.
    const Desktop *desktopInUse = nullptr;

    // The services, built as the composition root builds them.
    KeychainService keychain{secrets, KeychainService::applicationService(), clock};
    // Trusts the tests' own certificate authority, so the provider may be a local TLS server.
    HttpClient http{clock, {.certificateAuthorityFile = testCertificatePaths().authorityFile}};
    ProviderSettingsStore providerSettings{defaults, keychain};
    VoiceSettingsStore voiceSettings{defaults, keychain};
    SpeechInputService speechInput{recognizer, &AppModel::spokenCommands};
    SpeechOutputService speechOutput{synthesizer, FakeAudioPlayer::factory(players), http};
    AutomationService automation{workspace, folders.root()};
    AgentPlanner planner;
    LogStore logStore{applicationFolder()};
    TaskHistoryStore taskHistoryStore{applicationFolder()};
    LaunchAtLoginService launchAtLogin{loginItem};
    ModelDiscoveryService modelDiscovery{http};
    MemoryStore memoryStore{defaults, MemoryStore::kDefaultsKey};
    WebsiteBuilderService websiteBuilder{workspace, clock,
                                         folders.documents() + QStringLiteral("/Tavro Agent/Website Builder")};
    ComputerControlService computerControl{accessibility, applications, windows, input, clock};
    TaskRunnerService taskRunner;
    BrowserUseService browserUse{automation, &computerControl};
    ClipboardService clipboard{pasteboard};
    NoteWriterService noteWriter{folders.documents() + QStringLiteral("/Tavro Agent/Notes")};
    RoutineStore routineStore{defaults, clock};
    RoutineService routineService;
    SubagentCoordinator subagentCoordinator{clock};
    MCPConnectorStore mcpConnectorStore{defaults, MCPConnectorStore::kDefaultsKey};
    MCPConnectorService mcpConnectorService;
    PromptQueueStore promptQueueStore{defaults, PromptQueueStore::kDefaultsKey};
    TavroSkillStore skillStore;
    TavroSkillMatcher skillMatcher;
    SessionArchiveStore sessionArchiveStore{defaults, SessionArchiveStore::kDefaultsKey,
                                            SessionArchiveStore::kMaxEntries};
    SocialConnectorStore socialConnectorStore{defaults, SocialConnectorStore::kDefaultsKey, keychain};
    SocialConnectorService socialConnectorService;

private:
    void store(const Given &given);

    std::optional<SpeechInputService> m_speechInputInUse;
    std::unique_ptr<AppModel> m_model;
};

} // namespace tavro::test
