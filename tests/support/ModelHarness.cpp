/*
 * Turns a Given into stored state and then builds an AppModel over the harness's services. start()
 * calls build(), which calls store() first, so the model finds the settings, keys and keyring
 * state in place from its construction on; start() then also runs the load. The InUse pointers are
 * read during build(), and each one that is set replaces the harness's own double or service for
 * that model.
 */
#include "support/ModelHarness.h"

#include "services/KeyOrigin.h"
#include "services/SafetyModeStore.h"
#include "support/Coro.h"
#include "support/Files.h"

namespace tavro::test {

// m_scheme is declared ahead of the public members because the initializer of `server` reads it.
ModelHarness::ModelHarness(LocalHttpServer::Scheme scheme)
    : m_scheme(scheme)
{
}

ModelHarness::~ModelHarness()
{
    // The model's jobs end before the services and doubles they use, and its files are
    // written (and any failure told, to no one) before its folders go.
    m_model.reset();
    finishWrites();
}

void ModelHarness::store(const Given &given)
{
    const QString service = keychain.service();
    // Keys without an origin are planted with a null string in its place; otherwise the origin
    // comes from the base URL of the configuration the key belongs to.
    const auto originOf = [&](const QString &baseURL) { return given.keysWithoutOrigin ? QString() : keyOrigin(baseURL); };
    // The account name comes from the settings store itself, so the item is planted under the name
    // that store uses.
    if (given.providerKey)
        secrets.plant(service, providerSettings.apiKeyAccount(), given.providerKey->toUtf8(),
                      originOf(given.providerConfig.value_or(ProviderConfiguration::defaultConfiguration()).baseURL));
    if (given.voiceKey)
        secrets.plant(service, voiceSettings.apiKeyAccount(), given.voiceKey->toUtf8(),
                      originOf(given.voiceConfig.value_or(VoiceConfiguration::defaultConfiguration()).baseURL));
    // As the settings held them, with the keys (not as a save of the running model).
    if (given.providerConfig)
        defaults.setData(providerSettings.defaultsKey(), json::toBytes(given.providerConfig->toJson()));
    if (given.voiceConfig)
        defaults.setData(voiceSettings.defaultsKey(), json::toBytes(given.voiceConfig->toJson()));
    // Only the safety mode and onboarding follow defaultsInUse. The provider and voice
    // configurations above stay in `defaults`, because the settings stores were built on it.
    Defaults &modelDefaults = defaultsInUse ? *defaultsInUse : defaults;
    if (given.safetyMode)
        modelDefaults.setText(safetyModeDefaultsKey, *given.safetyMode);
    // False writes nothing, so the key stays absent as on a first launch instead of holding a
    // stored false.
    if (given.onboardingCompleted)
        modelDefaults.setBoolean(QStringLiteral("tavro-agent-onboarding-complete"), true);
    // Set after the keys are planted, so a keyring given another state than available already has
    // its items.
    secrets.setState(given.keyring);
    accessibility.trusted = given.accessibilityTrusted;
    if (given.frontApplication) {
        // The front application is added to the running ones as well, so the two agree.
        RunningApplication &front = applications.add(*given.frontApplication);
        applications.front = front;
    }
}

AppModel &ModelHarness::build(const Given &given)
{
    store(given);
    // The `speechInput` member is tied to the fake recognizer, so another recognizer needs a
    // service of its own. The harness keeps it in a member because the model goes on using it
    // after build() returns.
    if (recognizerInUse)
        m_speechInputInUse.emplace(*recognizerInUse, &AppModel::spokenCommands);
    // The initializers are positional and must follow the member order of Desktop. The struct
    // holds only references, so the services outlive this local.
    const Desktop doubles{computerControl, browserUse, automation, applications, workspace, screens, screenCapture};
    const Desktop &desktop = desktopInUse ? *desktopInUse : doubles;
    // The desktop parts are switched as one set, while speech, defaults, file picker and
    // permission probe are each switched alone. Stores such as memoryStore and routineStore stay
    // on `defaults` even when defaultsInUse is set.
    m_model = std::make_unique<AppModel>(
        AppModelServices{
            .settingsStore = providerSettings,
            .voiceSettingsStore = voiceSettings,
            .speechInput = m_speechInputInUse ? *m_speechInputInUse : speechInput,
            .speechOutput = speechOutputInUse ? *speechOutputInUse : speechOutput,
            .automation = desktop.automation,
            .planner = planner,
            .logStore = logStore,
            .taskHistoryStore = taskHistoryStore,
            .launchAtLoginService = launchAtLogin,
            .modelDiscovery = modelDiscovery,
            .memoryStore = memoryStore,
            .websiteBuilder = websiteBuilder,
            .computerControl = desktop.computerControl,
            .taskRunner = taskRunner,
            .browserUse = desktop.browserUse,
            .clipboard = clipboard,
            .noteWriter = noteWriter,
            .routineStore = routineStore,
            .routineService = routineService,
            .subagentCoordinator = subagentCoordinator,
            .mcpConnectorStore = mcpConnectorStore,
            .mcpConnectorService = mcpConnectorService,
            .promptQueueStore = promptQueueStore,
            .skillStore = skillStore,
            .skillMatcher = skillMatcher,
            .sessionArchiveStore = sessionArchiveStore,
            .socialConnectorStore = socialConnectorStore,
            .socialConnectorService = socialConnectorService,
            .http = http,
        },
        AppModelPlatform{
            .clock = clock,
            .defaults = defaultsInUse ? *defaultsInUse : static_cast<Defaults &>(defaults),
            .folders = folders,
            .screens = desktop.screens,
            .runningApplications = desktop.runningApplications,
            .loginItem = loginItem,
            .speechRecognizer = recognizerInUse ? *recognizerInUse : static_cast<SpeechRecognizer &>(recognizer),
            .screenCapture = desktop.screenCapture,
            .filePicker = filePickerInUse ? *filePickerInUse : static_cast<FilePicker &>(filePicker),
            .workspace = desktop.workspace,
            .permissionProbe =
                permissionProbeInUse ? *permissionProbeInUse : static_cast<PermissionProbe &>(permissionProbe),
        });
    return *m_model;
}

AppModel &ModelHarness::start(const Given &given)
{
    build(given);
    // load() is a coroutine; awaiting it here means a test gets a model whose start-up work is
    // over. Call build() instead to look at the state before loading.
    await(m_model->load());
    return *m_model;
}

} // namespace tavro::test
