/*
 * Builds the application's object graph in one constructor and wires it by reference: clock,
 * settings and folders first, then the Linux backends, then the services that work through them,
 * and last the model. Constructors here are handed dereferenced member pointers, so a statement
 * may only move to a place where all it dereferences is already set. Destruction follows the
 * header's declaration order in reverse instead, so the model goes first and the clock last.
 * start() is the later, asynchronous half, which opens modules and then loads the model.
 */
#include "AppServices.h"

#include "AppModel.h"
#include "platform/FilePicker.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/LinuxPermissionProbe.h"
#include "platform/linux/LinuxSystemSettings.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/ModuleBackends.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/QtScreenCapture.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/SettingsDefaults.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11RunningApplications.h"
#include "platform/linux/X11WindowList.h"
#include "platform/linux/XTestInputEvents.h"
#include "platform/linux/XdgFolders.h"
#include "platform/linux/XdgLoginItem.h"
#include "services/CommandGrammar.h"

#include <QLoggingCategory>

namespace tavro {

namespace {
Q_LOGGING_CATEGORY(lcApp, "tavro.app")

// Stands in until the window layer hands over its dialog: choosing files gives none.
class NoFilePicker final : public FilePicker {
public:
    QCoro::Task<QList<QUrl>> chooseFiles(Options) override
    {
        // The caller sees just an empty list, so this warning is what tells a missing dialog from
        // a choice of nothing.
        qCWarning(lcApp) << "No file picker is installed; no files were chosen.";
        co_return QList<QUrl>{};
    }
};
} // namespace

// These three are set before the body runs because backends and services there dereference them.
// The members held by value, such as m_planner and m_taskRunner, are also constructed by then.
AppServices::AppServices(std::unique_ptr<FilePicker> filePicker)
    : m_clock(std::make_unique<SystemClock>())
    , m_defaults(std::make_unique<SettingsDefaults>())
    , m_folders(std::make_unique<XdgFolders>())
{
    // Desktop backends. Without an X server they answer as having nothing to show. Those
    // with large libraries of their own open their modules on first use.
    m_secretStore = modules::secretStore();
    // Five backends below are handed this pointer, so it has to be set before the first of them is
    // built; assigning it later would not reach them.
    m_display = X11Display::open();
    m_runningApplications = std::make_shared<X11RunningApplications>(
        m_display, X11RunningApplications::namesFromDesktopEntries(DesktopEntries::load()));
    m_accessibility = std::make_unique<AtspiAccessibility>(m_display);
    // The window list takes the shared pointer to the running applications, while computer control
    // and the model get plain references to the same object.
    m_windowList = std::make_unique<X11WindowList>(m_display, m_runningApplications);
    m_inputEvents = std::make_unique<XTestInputEvents>(m_display);
    m_workspace = std::make_unique<LinuxWorkspace>(*m_clock);
    m_pasteboard = std::make_unique<QtPasteboard>();
    m_loginItem = std::make_unique<XdgLoginItem>();
    m_synthesizer = modules::speechSynthesizer(*m_clock);
    // The recognizer listens for what the planner and the model act on, read from their tables.
    m_recognizer = modules::speechRecognizer([] {
        // The lambda captures nothing and calls only static or free functions, so it can be handed
        // over here although m_model is still null. The grammar is built when the lambda is
        // called, not at this point.
        const CommandGrammar commands = buildCommandGrammar(planner::spokenPhrases(), AppModel::spokenCommands());
        return SpeechCommands{commands.jsgf, CommandGrammar::dictationWord.toString(), commands.spokenForms};
    });
    m_screens = std::make_unique<QtScreens>(m_display);
    m_screenCapture = std::make_unique<QtScreenCapture>();
    // m_filePicker is never null after this line, which the dereference for the model below relies
    // on.
    m_filePicker = filePicker ? std::move(filePicker) : std::make_unique<NoFilePicker>();

    // The keychain comes first: the provider, voice and connector settings read through it.
    m_keychain = std::make_unique<KeychainService>(*m_secretStore, KeychainService::applicationService(), *m_clock);
    m_http = std::make_unique<HttpClient>(*m_clock);
    m_providerSettings = std::make_unique<ProviderSettingsStore>(*m_defaults, *m_keychain);
    m_voiceSettings = std::make_unique<VoiceSettingsStore>(*m_defaults, *m_keychain);
    // The function itself is passed, not its result, so the service can ask for the phrases
    // without a model object. The recognizer's grammar draws on the same function, which keeps the
    // two in step.
    m_speechInput = std::make_unique<SpeechInputService>(*m_recognizer, &AppModel::spokenCommands);
    m_speechOutput = std::make_unique<SpeechOutputService>(*m_synthesizer, modules::audioPlayerFactory(), *m_http);
    m_automation = std::make_unique<AutomationService>(*m_workspace);
    // Worked out once so that the log and the task history are given the same folder.
    const QString applicationFolder = LogStore::applicationFolderIn(m_folders->applicationSupport());
    m_log = std::make_unique<LogStore>(applicationFolder);
    m_taskHistory = std::make_unique<TaskHistoryStore>(applicationFolder);
    m_launchAtLogin = std::make_unique<LaunchAtLoginService>(*m_loginItem);
    m_modelDiscovery = std::make_unique<ModelDiscoveryService>(*m_http);
    m_memories = std::make_unique<MemoryStore>(*m_defaults, MemoryStore::kDefaultsKey);
    m_websiteBuilder = std::make_unique<WebsiteBuilderService>(*m_workspace, *m_clock);
    // Has to be set before computer control is built: the callback there copies the raw pointer,
    // and a later assignment would leave it holding null.
    m_systemSettings = std::make_unique<LinuxSystemSettings>();
    m_permissionProbe = std::make_unique<LinuxPermissionProbe>();
    // The callback does not own the settings object. m_systemSettings is declared before
    // m_computerControl, so it is destroyed after it and the pointer stays valid for the service's
    // whole life.
    m_computerControl = std::make_unique<ComputerControlService>(
        *m_accessibility, *m_runningApplications, *m_windowList, *m_inputEvents, *m_clock,
        [settings = m_systemSettings.get()](const QUrl &address) { settings->open(address); });
    m_browserUse = std::make_unique<BrowserUseService>(*m_automation, m_computerControl.get());
    m_clipboard = std::make_unique<ClipboardService>(*m_pasteboard);
    m_notes = std::make_unique<NoteWriterService>();
    m_routines = std::make_unique<RoutineStore>(*m_defaults, *m_clock);
    m_subagents = std::make_unique<SubagentCoordinator>(*m_clock);
    m_mcpConnectors = std::make_unique<MCPConnectorStore>(*m_defaults, MCPConnectorStore::kDefaultsKey);
    m_promptQueue = std::make_unique<PromptQueueStore>(*m_defaults, PromptQueueStore::kDefaultsKey);
    m_sessionArchive = std::make_unique<SessionArchiveStore>(*m_defaults, SessionArchiveStore::kDefaultsKey,
                                                             SessionArchiveStore::kMaxEntries);
    m_socialConnectors =
        std::make_unique<SocialConnectorStore>(*m_defaults, SocialConnectorStore::kDefaultsKey, *m_keychain);

    // Built last, since each pointer dereferenced here must already be filled. Designated
    // initializers have to follow the order in which the structs declare their fields, so a new
    // service goes at the matching place in this list. Members held by value are passed without a
    // star.
    m_model = std::make_unique<AppModel>(
        AppModelServices{
            .settingsStore = *m_providerSettings,
            .voiceSettingsStore = *m_voiceSettings,
            .speechInput = *m_speechInput,
            .speechOutput = *m_speechOutput,
            .automation = *m_automation,
            .planner = m_planner,
            .logStore = *m_log,
            .taskHistoryStore = *m_taskHistory,
            .launchAtLoginService = *m_launchAtLogin,
            .modelDiscovery = *m_modelDiscovery,
            .memoryStore = *m_memories,
            .websiteBuilder = *m_websiteBuilder,
            .computerControl = *m_computerControl,
            .taskRunner = m_taskRunner,
            .browserUse = *m_browserUse,
            .clipboard = *m_clipboard,
            .noteWriter = *m_notes,
            .routineStore = *m_routines,
            .routineService = m_routineService,
            .subagentCoordinator = *m_subagents,
            .mcpConnectorStore = *m_mcpConnectors,
            .mcpConnectorService = m_mcpConnectorService,
            .promptQueueStore = *m_promptQueue,
            .skillStore = m_skillStore,
            .skillMatcher = m_skills,
            .sessionArchiveStore = *m_sessionArchive,
            .socialConnectorStore = *m_socialConnectors,
            .socialConnectorService = m_socialConnectorService,
            .http = *m_http,
        },
        AppModelPlatform{
            .clock = *m_clock,
            .defaults = *m_defaults,
            .folders = *m_folders,
            .screens = *m_screens,
            .runningApplications = *m_runningApplications,
            .loginItem = *m_loginItem,
            .speechRecognizer = *m_recognizer,
            .screenCapture = *m_screenCapture,
            .filePicker = *m_filePicker,
            .workspace = *m_workspace,
            .permissionProbe = *m_permissionProbe,
        });
}

// Defined here because deleting through the unique pointers needs the complete types, and the
// header only forward-declares the model and many backends.
AppServices::~AppServices() = default;

QCoro::Task<void> AppServices::start()
{
    // The two steps run one after the other: the model's load does not begin until the modules
    // step has finished. The coroutine uses members after it resumes, so this object must outlive
    // the task.
    co_await modules::openStartUpModules(*m_synthesizer, *m_recognizer);
    co_await m_model->load();
}

// Not inline in the header, where X11RunningApplications is only forward-declared: turning it into
// its base class needs the full definition.
RunningApplications &AppServices::runningApplications() { return *m_runningApplications; }

} // namespace tavro
