#include "AppServices.h"

#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/EspeakSpeechSynthesizer.h"
#include "platform/linux/LibsecretSecretStore.h"
#include "platform/linux/LinuxSystemSettings.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/PocketSphinxRecognizer.h"
#include "platform/linux/QtAudioPlayer.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/SettingsDefaults.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11RunningApplications.h"
#include "platform/linux/X11WindowList.h"
#include "platform/linux/XTestInputEvents.h"
#include "platform/linux/XdgLoginItem.h"

namespace tavro {

AppServices::AppServices()
    : m_clock(std::make_unique<SystemClock>())
    , m_defaults(std::make_unique<SettingsDefaults>())
{
    // The keychain comes first: the provider and connector settings read through it.
    m_secretStore = std::make_unique<LibsecretSecretStore>();
    m_keychain = std::make_unique<KeychainService>(*m_secretStore, KeychainService::applicationService());
    m_http = std::make_unique<HttpClient>(*m_clock);
    m_providerSettings = std::make_unique<ProviderSettingsStore>(*m_defaults, *m_keychain);
    m_modelDiscovery = std::make_unique<ModelDiscoveryService>(*m_http);
    m_voiceSettings = std::make_unique<VoiceSettingsStore>(*m_defaults, *m_keychain);
    m_voiceTurnSettings = std::make_unique<VoiceTurnSettingsStore>(*m_defaults);
    m_synthesizer = std::make_unique<EspeakSpeechSynthesizer>(*m_clock);
    m_speechOutput = std::make_unique<SpeechOutputService>(*m_synthesizer, QtAudioPlayer::factory(), *m_http);
    m_recognizer = std::make_unique<PocketSphinxRecognizer>();
    m_speechInput = std::make_unique<SpeechInputService>(*m_recognizer);

    // Desktop backends. Without an X server they answer as having nothing to show.
    m_display = X11Display::open();
    m_runningApplications = std::make_shared<X11RunningApplications>(
        m_display, X11RunningApplications::namesFromDesktopEntries(DesktopEntries::load()));
    m_accessibility = std::make_unique<AtspiAccessibility>();
    m_windowList = std::make_unique<X11WindowList>(m_display, m_runningApplications);
    m_inputEvents = std::make_unique<XTestInputEvents>(m_display);
    m_workspace = std::make_unique<LinuxWorkspace>(*m_clock);
    m_pasteboard = std::make_unique<QtPasteboard>();
    m_loginItem = std::make_unique<XdgLoginItem>();
    m_systemSettings = std::make_unique<LinuxSystemSettings>();

    m_computerControl = std::make_unique<ComputerControlService>(
        *m_accessibility, *m_runningApplications, *m_windowList, *m_inputEvents, *m_clock,
        [settings = m_systemSettings.get()](const QUrl &address) { settings->open(address); });
    m_automation = std::make_unique<AutomationService>(*m_workspace);
    m_browserUse = std::make_unique<BrowserUseService>(*m_automation, m_computerControl.get());
    m_launchAtLogin = std::make_unique<LaunchAtLoginService>(*m_loginItem);
    m_clipboard = std::make_unique<ClipboardService>(*m_pasteboard);
    m_notes = std::make_unique<NoteWriterService>();
    m_websiteBuilder = std::make_unique<WebsiteBuilderService>(*m_workspace, *m_clock);

    m_routines = std::make_unique<RoutineStore>(*m_defaults, *m_clock);
    m_subagents = std::make_unique<SubagentCoordinator>(*m_clock);
    m_mcpConnectors = std::make_unique<MCPConnectorStore>(*m_defaults, MCPConnectorStore::kDefaultsKey);
    m_socialConnectors =
        std::make_unique<SocialConnectorStore>(*m_defaults, SocialConnectorStore::kDefaultsKey, *m_keychain);
    m_memories = std::make_unique<MemoryStore>(*m_defaults, MemoryStore::kDefaultsKey);
    m_promptQueue = std::make_unique<PromptQueueStore>(*m_defaults, PromptQueueStore::kDefaultsKey);
    m_sessionArchive = std::make_unique<SessionArchiveStore>(*m_defaults, SessionArchiveStore::kDefaultsKey, 600);
    m_taskHistory = std::make_unique<TaskHistoryStore>(LogStore::applicationFolder());
    m_log = std::make_unique<LogStore>(LogStore::applicationFolder());
}

AppServices::~AppServices() = default;

} // namespace tavro
