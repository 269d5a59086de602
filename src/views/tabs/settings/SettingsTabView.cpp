/*
 * Builds the settings screen for app behaviour, AI provider, voice and Live Talk timing, and moves
 * data between its controls and AppModel. A typed name, URL or key waits in a local copy until a
 * save or test, while a pick or a typed voice ID goes to the model at once. In the other
 * direction, m_bind refreshes status rows and steppers, and handleModelChange refills pickers and
 * adopts a changed model or voice. The constructor depends on its order: copy the state, build the
 * controls, show the copies, then listen for changes.
 */
#include "views/tabs/settings/SettingsTabView.h"

#include "core/TextUtils.h"
#include "views/components/AccessibleNames.h"
#include "views/components/ElidingLabel.h"
#include "views/components/HealthRow.h"
#include "views/components/IconLabel.h"
#include "views/tabs/settings/LaunchReadinessDetailCard.h"
#include "views/tabs/ScreenFrame.h"
#include "views/components/SettingsCard.h"
#include "views/components/SettingsControls.h"
#include "views/components/StyledButton.h"
#include "views/components/PlainTextLabel.h"
#include "views/components/WheelGuard.h"
#include "models/KeyStatusTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace tavro {

using namespace Qt::Literals::StringLiterals;
using State = ReadinessItem::State;
using F = AppModel::Field;

namespace {


// The profile providerFor returns when the model lists no providers. Its id, custom, is also the
// one showProviderChoice looks for when it decides whether to show the name row.
ProviderProfile builtInCustomProvider()
{
    return {u"custom"_s,
            u"Custom OpenAI-compatible"_s,
            u"http://localhost:1234/v1"_s,
            u"local-model"_s,
            {u"local-model"_s},
            u"Use this for LM Studio, Ollama gateways, vLLM, LiteLLM, or any OpenAI-compatible API."_s};
}

QLineEdit *textField(const QString &placeholder, const QString &objectName)
{
    auto *field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setObjectName(objectName);
    field->setClearButtonEnabled(false);
    return field;
}

// A key's field: no label stands beside it, so what its placeholder says is its name too.
QLineEdit *secureField(const QString &placeholder, const QString &objectName)
{
    QLineEdit *field = textField(placeholder, objectName);
    field->setAccessibleName(placeholder);
    // Only the display is masked: textEdited still delivers the plain text, which is how a typed
    // key reaches its local copy.
    field->setEchoMode(QLineEdit::Password);
    return field;
}

QComboBox *picker(const QString &objectName)
{
    QComboBox *box = newPicker();
    box->setObjectName(objectName);
    // The size hint follows the contents, so a picker can ask for more width once longer names are
    // loaded.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    guardWheel(box);
    return box;
}

StyledButton *button(const QString &text, const QString &symbol, ButtonStyle style, const QString &objectName)
{
    auto *b = new StyledButton(text, symbol, style);
    b->setObjectName(objectName);
    return b;
}

// The stretch at the end takes the spare width, so the buttons keep their own size and stay
// together at the start of the row.
QHBoxLayout *buttonRow(std::initializer_list<QWidget *> buttons)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    for (QWidget *b : buttons)
        row->addWidget(b, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return row;
}

// The Model picker's list after the selected name was added and sorted, stable and
// case-insensitive; unchanged when the name is already there.
QStringList withSelectedModel(QStringList models, const QString &name)
{
    // This test respects case while the sort below ignores it. With Alpha and beta listed, the
    // name alpha counts as new: it is appended, and the stable sort gives Alpha, alpha, beta, the
    // older entry staying ahead of its equal.
    if (models.contains(name))
        return models;
    models.append(name);
    std::stable_sort(models.begin(), models.end(),
                     [](const QString &a, const QString &b) { return QString::localeAwareCompare(a.toLower(), b.toLower()) < 0; });
    return models;
}

} // namespace

SettingsTabView::SettingsTabView(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_bind(&model, this)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new ScreenFrame;
    frame->setObjectName(u"settingsFrame"_s);
    outer->addWidget(frame);

    // The fill comes first: the cards are built showing the copied texts, and no handler
    // of a control has run for them.
    syncLocalState();

    // The check tiles are filled with the window background, so the card stands on a
    // card's surface like the rest of the tab rather than on the window itself.
    auto *readiness = new SettingsCard;
    readiness->setObjectName(u"launchReadinessFrame"_s);
    readiness->addWidget(new LaunchReadinessDetailCard(model));
    frame->addWidget(readiness);
    buildAppBehaviour(frame);
    buildProviderCards(frame);
    buildVoiceCards(frame);
    buildLiveTalkCard(frame);
    // Has to follow the build methods, as it writes to pickers, fields and rows that they create
    // on both the provider and the voice cards.
    showLocalState();

    // The model's values as last seen. handleModelChange compares against them to tell a new model
    // name or voice from a change elsewhere in the same configuration.
    m_seenModelName = m_model.providerConfig().modelName;
    m_seenVoiceModel = m_model.voiceConfig().modelName;
    m_seenVoiceID = m_model.voiceConfig().voiceID;
    // Connected last, because syncLocalState may call setAvailableModels, and handleModelChange
    // works on pickers that do not exist until the cards are built.
    connect(&m_model, &AppModel::changed, this, &SettingsTabView::handleModelChange);
}

SettingsTabView::~SettingsTabView() = default;

void SettingsTabView::buildAppBehaviour(ScreenFrame *frame)
{
    SettingsCard *card = frame->addSection(u"App behavior"_s, u"Keep Tavro available as a background assistant."_s);

    auto *toggleRow = new QWidget;
    auto *toggleLayout = new QHBoxLayout(toggleRow);
    toggleLayout->setContentsMargins(0, 0, 0, 0);
    toggleLayout->addWidget(new IconLabel(u"power.circle.fill"_s, u"Start Tavro Agent at login"_s, TextStyle::headline));
    toggleLayout->addStretch(1);
    m_launchToggle = new QCheckBox;
    m_launchToggle->setObjectName(u"launchAtLoginToggle"_s);
    m_launchToggle->setAccessibleName(u"Start Tavro Agent at login"_s);
    toggleLayout->addWidget(m_launchToggle);
    card->addWidget(toggleRow);
    // The toggle shows what the model reads back, so a refused change flips back.
    auto showLaunch = [this] {
        // The handler below listens to clicked, which setChecked does not emit, and the blocker
        // holds back toggled as well, so showing a value is never taken for a user's choice.
        const QSignalBlocker block(m_launchToggle);
        m_launchToggle->setChecked(m_model.launchAtLoginEnabled());
    };
    m_bind.on({F::launchAtLoginEnabled}, showLaunch);
    connect(m_launchToggle, &QCheckBox::clicked, this, [this, showLaunch](bool on) {
        m_model.setLaunchAtLogin(on);
        // Called directly as well as through the binding: if a refusal leaves the model's value as
        // it was, there may be no change to announce, and the box would keep the state the click
        // gave it.
        showLaunch();
    });

    auto *startup = new HealthRow(u"Startup"_s, {}, State::warning);
    startup->setObjectName(u"startupRow"_s);
    card->addWidget(startup);
    // Listens to both fields because the text comes from the status and the row's state from the
    // flag.
    m_bind.on({F::launchAtLoginEnabled, F::launchAtLoginStatus}, [this, startup] {
        startup->setDetail(m_model.launchAtLoginStatus());
        startup->setState(m_model.launchAtLoginEnabled() ? State::ready : State::warning);
    });
    auto *shortcuts = new HealthRow(u"Shortcuts"_s, {}, State::ready);
    shortcuts->setObjectName(u"shortcutsRow"_s);
    card->addWidget(shortcuts);
    m_bind.on({F::shortcutStatus}, [this, shortcuts] { shortcuts->setDetail(m_model.shortcutStatus()); });
}

// Ties each control to a local copy or a choose method, then builds the status card below. Pickers
// listen to activated and fields to textEdited, which Qt emits for the user's actions only, so
// filling these controls from code does not run the handlers.
void SettingsTabView::buildProviderCards(ScreenFrame *frame)
{
    SettingsCard *card = frame->addSection(u"AI connection"_s,
                                           u"Choose a provider, save your key, test once, then pick the model."_s);

    m_providerPicker = picker(u"providerPicker"_s);
    card->addWidget(labelledRow(u"Provider"_s, m_providerPicker));
    // The handler reads the item's data, which is the provider's id, since the text shown is a
    // name and need not be unique.
    connect(m_providerPicker, &QComboBox::activated, this,
            [this](int index) { chooseProvider(m_providerPicker->itemData(index).toString()); });

    m_providerNameField = textField(u"Provider name"_s, u"providerNameField"_s);
    // Titled like the rows around it: once it holds a name, its placeholder is gone.
    m_providerNameRow = labelledRow(u"Provider name"_s, m_providerNameField);
    m_providerNameRow->setObjectName(u"providerNameRow"_s);
    card->addWidget(m_providerNameRow);
    connect(m_providerNameField, &QLineEdit::textEdited, this, [this](const QString &t) { m_customProviderName = t; });

    m_baseURLField = textField(u"https://api.example.com/v1"_s, u"baseURLField"_s);
    card->addWidget(labelledRow(u"Base URL"_s, m_baseURLField));
    connect(m_baseURLField, &QLineEdit::textEdited, this, [this](const QString &t) { m_baseURL = t; });

    m_modelPicker = picker(u"modelPicker"_s);
    card->addWidget(labelledRow(u"Model"_s, m_modelPicker));
    connect(m_modelPicker, &QComboBox::activated, this,
            [this](int index) { chooseModel(m_modelPicker->itemData(index).toString()); });

    m_apiKeyField = secureField(u"API key"_s, u"apiKeyField"_s);
    card->addWidget(m_apiKeyField);
    connect(m_apiKeyField, &QLineEdit::textEdited, this, [this](const QString &t) { m_apiKey = t; });

    m_saveButton = button(u"Save"_s, u"lock.fill"_s, ButtonStyle::borderedProminent, u"saveButton"_s);
    m_testButton = button(u"Test"_s, u"bolt.horizontal.circle"_s, ButtonStyle::bordered, u"testButton"_s);
    m_modelsButton = button(u"Models"_s, u"arrow.clockwise"_s, ButtonStyle::bordered, u"modelsButton"_s);
    card->body()->addLayout(buttonRow({m_saveButton, m_testButton, m_modelsButton}));
    connect(m_saveButton, &QAbstractButton::clicked, this, &SettingsTabView::saveSettings);
    connect(m_testButton, &QAbstractButton::clicked, this, [this] { testOrRefresh(true); });
    connect(m_modelsButton, &QAbstractButton::clicked, this, [this] { testOrRefresh(false); });
    m_bind.text(m_testButton, F::isTestingProvider,
                [this] { return m_model.isTestingProvider() ? u"Testing"_s : u"Test"_s; });
    // Bound to the same flag as the text, so the button cannot start a second test while one is
    // running.
    m_bind.enabled(m_testButton, {F::isTestingProvider}, [this] { return !m_model.isTestingProvider(); });
    m_bind.text(m_modelsButton, F::isRefreshingModels,
                [this] { return m_model.isRefreshingModels() ? u"Refreshing"_s : u"Models"_s; });
    m_bind.enabled(m_modelsButton, {F::isRefreshingModels}, [this] { return !m_model.isRefreshingModels(); });

    auto *status = new SettingsCard;
    status->body()->setSpacing(8);
    frame->addWidget(status);
    auto *keychain = new HealthRow(u"Keyring"_s, {}, State::actionNeeded);
    keychain->setObjectName(u"keychainRow"_s);
    // A key that could not be saved is told here with what to do, which takes more than two lines.
    keychain->setMaximumDetailLines(0);
    auto *connection = new HealthRow(u"Connection"_s, {}, State::warning);
    connection->setObjectName(u"connectionRow"_s);
    auto *models = new HealthRow(u"Models"_s, {}, State::warning);
    models->setObjectName(u"modelsRow"_s);
    status->addWidget(keychain);
    status->addWidget(connection);
    status->addWidget(models);
    m_bind.on({F::apiKeyStatus}, [this, keychain] {
        keychain->setDetail(m_model.apiKeyStatus());
        // The whole text is compared with the saved status, so any other wording, an error or an
        // empty text included, counts as action needed.
        keychain->setState(m_model.apiKeyStatus() == kProviderKeySavedStatus ? State::ready : State::actionNeeded);
    });
    m_bind.on({F::providerTestStatus}, [this, connection] {
        connection->setDetail(m_model.providerTestStatus());
        // Only the start of the text counts, in any case: "Connected to a server" is ready, while
        // "Not connected" stays a warning.
        connection->setState(text::lowered(m_model.providerTestStatus()).startsWith(u"connected"_s) ? State::ready
                                                                                                     : State::warning);
    });
    // The state follows the list and not the text, so the row is ready as long as models are
    // listed, whatever the last refresh reported. That is why both fields are bound.
    m_bind.on({F::modelRefreshStatus, F::availableModels}, [this, models] {
        models->setDetail(m_model.modelRefreshStatus());
        models->setState(m_model.availableModels().isEmpty() ? State::warning : State::ready);
    });
}

// Wired like the provider cards, with one difference: the voice ID field calls chooseVoiceID, so
// each edit is written to the model, while the URL and the key wait for Save Voice or Test Voice.
void SettingsTabView::buildVoiceCards(ScreenFrame *frame)
{
    SettingsCard *card = frame->addSection(
        u"Voice connection"_s,
        u"Use the system voice for free, or connect ElevenLabs/OpenAI for a more natural assistant voice."_s);

    m_voiceProviderPicker = picker(u"voiceProviderPicker"_s);
    card->addWidget(labelledRow(u"Voice provider"_s, m_voiceProviderPicker));
    connect(m_voiceProviderPicker, &QComboBox::activated, this,
            [this](int index) { chooseVoiceProvider(m_voiceProviderPicker->itemData(index).toString()); });

    m_voiceBaseURLField = textField(u"https://api.example.com/v1"_s, u"voiceBaseURLField"_s);
    card->addWidget(labelledRow(u"Base URL"_s, m_voiceBaseURLField));
    connect(m_voiceBaseURLField, &QLineEdit::textEdited, this, [this](const QString &t) { m_voiceBaseURL = t; });

    m_voiceModelPicker = picker(u"voiceModelPicker"_s);
    card->addWidget(labelledRow(u"Voice model"_s, m_voiceModelPicker));
    connect(m_voiceModelPicker, &QComboBox::activated, this,
            [this](int index) { chooseVoiceModel(m_voiceModelPicker->itemData(index).toString()); });

    m_voiceIDPicker = picker(u"voiceIDPicker"_s);
    card->addWidget(labelledRow(u"Voice ID"_s, m_voiceIDPicker));
    connect(m_voiceIDPicker, &QComboBox::activated, this,
            [this](int index) { chooseVoiceID(m_voiceIDPicker->itemData(index).toString()); });

    m_voiceIDField = textField({}, u"voiceIDField"_s);
    m_voiceIDField->setAccessibleName(u"Custom voice ID"_s);
    card->addWidget(m_voiceIDField);
    connect(m_voiceIDField, &QLineEdit::textEdited, this, [this](const QString &t) { chooseVoiceID(t); });

    m_voiceKeyField = secureField(u"Voice API key"_s, u"voiceKeyField"_s);
    card->addWidget(m_voiceKeyField);
    connect(m_voiceKeyField, &QLineEdit::textEdited, this, [this](const QString &t) { m_voiceAPIKey = t; });

    m_saveVoiceButton = button(u"Save Voice"_s, u"lock.fill"_s, ButtonStyle::borderedProminent, u"saveVoiceButton"_s);
    m_testVoiceButton = button(u"Test Voice"_s, u"speaker.wave.2.fill"_s, ButtonStyle::bordered, u"testVoiceButton"_s);
    card->body()->addLayout(buttonRow({m_saveVoiceButton, m_testVoiceButton}));
    connect(m_saveVoiceButton, &QAbstractButton::clicked, this, &SettingsTabView::saveVoiceSettings);
    connect(m_testVoiceButton, &QAbstractButton::clicked, this, &SettingsTabView::testVoice);

    auto *status = new SettingsCard;
    status->body()->setSpacing(8);
    frame->addWidget(status);
    // These rows and the note are members, unlike the provider's status rows, because
    // showVoiceStatus fills them from several places: the binding below, the first fill and a
    // change of voice provider.
    m_voiceKeyRow = new HealthRow(u"Voice key"_s, {}, State::warning);
    m_voiceKeyRow->setObjectName(u"voiceKeyRow"_s);
    m_voiceKeyRow->setMaximumDetailLines(0);
    m_voiceTestRow = new HealthRow(u"Voice test"_s, {}, State::warning);
    m_voiceTestRow->setObjectName(u"voiceTestRow"_s);
    m_voiceNote = styledText({}, TextStyle::caption, ColorRole::secondary);
    m_voiceNote->setObjectName(u"voiceNote"_s);
    status->addWidget(m_voiceKeyRow);
    status->addWidget(m_voiceTestRow);
    status->addWidget(m_voiceNote);
    // voiceProviders is listed too because the note's text is taken from the selected provider's
    // profile.
    m_bind.on({F::voiceAPIKeyStatus, F::voiceTestStatus, F::voiceProviders}, [this] { showVoiceStatus(); });

    auto *diagnostics = new SettingsCard;
    diagnostics->body()->setSpacing(10);
    frame->addWidget(diagnostics);
    auto *header = new QHBoxLayout;
    header->addWidget(new IconLabel(u"stethoscope"_s, u"Voice diagnostics"_s, TextStyle::headline));
    header->addStretch(1);
    StyledButton *refresh = button(u"Refresh"_s, u"arrow.clockwise"_s, ButtonStyle::bordered, u"diagnosticsRefresh"_s);
    header->addWidget(refresh);
    diagnostics->body()->addLayout(header);
    connect(refresh, &QAbstractButton::clicked, this, [this] {
        m_model.refreshPrivacyPermissionStatus();
        m_model.refreshVoiceDiagnostics();
    });
    auto *rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    diagnostics->body()->addLayout(rows);
    // Rows are matched to items by id. The first function gives the key, the second builds a row
    // and the third refills one that exists. The object name is set on building only, as it
    // depends on nothing but the id, which stays the same for a row.
    m_diagnostics = std::make_unique<KeyedRows<VoiceDiagnosticItem, QString, HealthRow>>(
        rows, [](const VoiceDiagnosticItem &item) { return item.id; },
        [](const VoiceDiagnosticItem &item) {
            auto *row = new HealthRow(toText(item.layer), item.detail, item.state);
            row->setObjectName(u"diagnostic-"_s + item.id);
            return row;
        },
        [](HealthRow *row, const VoiceDiagnosticItem &item) {
            row->setTitle(toText(item.layer));
            row->setDetail(item.detail);
            row->setState(item.state);
        });
    // Must come after m_diagnostics is made, since the callback dereferences it.
    m_bind.on({F::voiceDiagnostics}, [this] { m_diagnostics->sync(m_model.voiceDiagnostics()); });
}

// Builds one stepper line per table entry. An entry holds the range, step, text format and the
// functions that read and write its setting, so the loop does not need to know which setting it
// handles, and a new one needs only a new entry.
void SettingsTabView::buildLiveTalkCard(ScreenFrame *frame)
{
    auto *card = new SettingsCard;
    frame->addWidget(card);
    card->addWidget(new IconLabel(u"waveform.and.mic"_s, u"Live Talk timing"_s, TextStyle::headline));

    using Settings = VoiceTurnSettings;
    struct Row {
        QString title;
        QString objectName;
        double lower, upper, step;
        SettingsStepper::Format format;
        std::function<double(const Settings &)> read;
        std::function<void(Settings &, double)> write;
    };
    // Values pass through the steppers as double. Steps of 0.1 are inexact in binary, so the delay
    // is printed with one decimal: 0.7999999 reads "0.8 sec". The word count is an int in the
    // settings and is rounded on the way back, so 2.9999 becomes 3, where a plain cast would give
    // 2.
    const Row rows[] = {
        {u"Silence delay"_s, u"silenceDelayStepper"_s, Settings::silenceDelayRange.lower,
         Settings::silenceDelayRange.upper, 0.1, [](double v) { return QString::number(v, 'f', 1) + u" sec"_s; },
         [](const Settings &s) { return s.silenceDelay; }, [](Settings &s, double v) { s.silenceDelay = v; }},
        {u"Minimum speech"_s, u"minimumSpeechStepper"_s, double(Settings::minimumWordCountLower),
         double(Settings::minimumWordCountUpper), 1,
         [](double v) { return QString::number(qint64(std::trunc(v))) + u" words"_s; },
         [](const Settings &s) { return double(s.minimumWordCount); },
         [](Settings &s, double v) { s.minimumWordCount = int(std::lround(v)); }},
        {u"Listening timeout"_s, u"listeningTimeoutStepper"_s, Settings::maximumListeningDurationRange.lower,
         Settings::maximumListeningDurationRange.upper, 1,
         [](double v) { return QString::number(qint64(std::trunc(v))) + u" sec"_s; },
         [](const Settings &s) { return s.maximumListeningDuration; },
         [](Settings &s, double v) { s.maximumListeningDuration = v; }},
        {u"System voice speed"_s, u"voiceSpeedStepper"_s, Settings::macSpeechRateRange.lower,
         Settings::macSpeechRateRange.upper, 5, [](double v) { return QString::number(qint64(std::trunc(v))); },
         [](const Settings &s) { return s.macSpeechRate; }, [](Settings &s, double v) { s.macSpeechRate = v; }},
    };
    for (const Row &row : rows) {
        auto *stepper = new SettingsStepper(row.lower, row.upper, row.step, row.format);
        stepper->setObjectName(row.objectName);
        stepper->setTitle(row.title);
        auto *line = new QWidget;
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(plainTextLabel(row.title));
        layout->addStretch(1);
        layout->addWidget(stepper);
        card->addWidget(line);
        // read, and write below, are copied into the callbacks. The table is local to this method,
        // so a captured reference to row would dangle once the method returns.
        m_bind.on({F::voiceTurnSettings}, [this, stepper, read = row.read] {
            stepper->setValue(read(m_model.voiceTurnSettings()));
        });
        connect(stepper, &SettingsStepper::stepped, this, [this, write = row.write](double value) {
            // Starts from the model's current settings and changes one value in the copy, so a
            // step on one line keeps the other timings as they are.
            Settings settings = m_model.voiceTurnSettings();
            write(settings, value);
            m_model.setVoiceTurnSettings(settings);
        });
    }
    card->addWidget(styledText(u"Lower silence delay feels faster. Raise it if Tavro cuts you off before you finish "
                               u"speaking."_s,
                               TextStyle::caption, ColorRole::secondary));
}

// ---- Filling ----

void SettingsTabView::syncLocalState()
{
    // Fills the local copies from the model and touches no control, which lets it run before the
    // cards are built. The stored provider id is optional, and without one the provider is looked
    // up by its name.
    const ProviderConfiguration &config = m_model.providerConfig();
    if (config.providerID) {
        m_selectedProviderID = *config.providerID;
    } else {
        // By name, ignoring case; no match is the custom row.
        m_selectedProviderID = u"custom"_s;
        // The first match wins: a stored name "openai" selects the profile called "OpenAI" and
        // takes that profile's id.
        for (const ProviderProfile &p : m_model.providers()) {
            if (p.name.compare(config.providerName, Qt::CaseInsensitive) == 0) {
                m_selectedProviderID = p.id;
                break;
            }
        }
    }
    m_customProviderName = config.providerName;
    m_selectedModel = config.modelName;
    m_baseURL = config.baseURL;

    const VoiceConfiguration &voice = m_model.voiceConfig();
    m_selectedVoiceProviderID = voice.providerID;
    m_selectedVoiceModel = voice.modelName;
    m_selectedVoiceID = voice.voiceID;
    m_voiceBaseURL = voice.baseURL;

    // An empty name is no model: it is not offered as a blank choice.
    if (!m_selectedModel.isEmpty() && !m_model.availableModels().contains(m_selectedModel))
        m_model.setAvailableModels(withSelectedModel(m_model.availableModels(), m_selectedModel));
}

// Shows the local copies in their controls. The two keys are left out: their fields start empty,
// and whether a key is stored is told by the status rows.
void SettingsTabView::showLocalState()
{
    showProviderChoice();
    setTextIfChanged(m_providerNameField, m_customProviderName);
    setTextIfChanged(m_baseURLField, m_baseURL);
    showModels();
    showVoiceProviderChoice();
    setTextIfChanged(m_voiceBaseURLField, m_voiceBaseURL);
    showVoiceModels();
    showVoiceIDs();
    showVoiceStatus();
}

void SettingsTabView::showProviderChoice()
{
    QList<PickerChoice> choices;
    for (const ProviderProfile &p : m_model.providers())
        choices.append({p.name, p.id});
    fillPicker(m_providerPicker, choices, m_selectedProviderID);
    // Only the custom provider has a name to edit. For the others chooseProvider takes the name
    // from the profile, and the whole row is hidden with its title.
    setVisibleIfChanged(m_providerNameRow, m_selectedProviderID == u"custom"_s);
}

void SettingsTabView::showModels()
{
    QList<PickerChoice> choices;
    for (const QString &name : m_model.availableModels())
        choices.append({name, name});
    // The name is both the text shown and the value that chooseModel gets back.
    fillPicker(m_modelPicker, choices, m_selectedModel);
}

// Refills the picker and then sets what depends on the choice. The system voice takes no URL,
// pasted ID or key, so those fields are disabled, but the ID field still shows the selected voice.
void SettingsTabView::showVoiceProviderChoice()
{
    QList<PickerChoice> choices;
    for (const VoiceProviderProfile &p : m_model.voiceProviders())
        choices.append({p.name, p.id});
    fillPicker(m_voiceProviderPicker, choices, m_selectedVoiceProviderID);
    const bool system = m_selectedVoiceProviderID == kSystemVoiceProviderID;
    setEnabledIfChanged(m_voiceBaseURLField, !system);
    setEnabledIfChanged(m_voiceIDField, !system);
    setEnabledIfChanged(m_voiceKeyField, !system);
    m_voiceIDField->setPlaceholderText(system ? u"Selected system voice ID"_s
                                              : u"Paste custom voice ID here if needed"_s);
    // A planned provider can be picked and saved, but not tested. For an id that is not listed,
    // the status is that of the first provider, as voiceProviderFor falls back to it.
    setEnabledIfChanged(m_testVoiceButton,
                        voiceProviderFor(m_selectedVoiceProviderID).status != VoiceProviderProfile::Status::planned);
}

void SettingsTabView::showVoiceModels()
{
    QList<PickerChoice> choices;
    for (const QString &name : m_model.availableVoiceModels())
        choices.append({name, name});
    fillPicker(m_voiceModelPicker, choices, m_selectedVoiceModel);
}

// The picker shows a readable name for each voice, while the field shows the raw id, so a custom
// voice that is not in the list can still be read there.
void SettingsTabView::showVoiceIDs()
{
    QList<PickerChoice> choices;
    for (const QString &id : m_model.availableVoiceIDs())
        choices.append({m_model.displayNameForVoiceID(id), id});
    fillPicker(m_voiceIDPicker, choices, m_selectedVoiceID);
    setTextIfChanged(m_voiceIDField, m_selectedVoiceID);
}

void SettingsTabView::showVoiceStatus()
{
    const bool system = m_selectedVoiceProviderID == kSystemVoiceProviderID;
    m_voiceKeyRow->setDetail(m_model.voiceAPIKeyStatus());
    // The system voice needs no key, so its row is ready whatever the key's status says. The same
    // holds for the test row below.
    m_voiceKeyRow->setState(system || m_model.voiceAPIKeyStatus() == kVoiceKeySavedStatus ? State::ready : State::warning);
    m_voiceTestRow->setDetail(m_model.voiceTestStatus());
    // Unlike the connection row, the word may stand anywhere in the text, but it has to be in
    // lower case: "Voice played" matches.
    m_voiceTestRow->setState(m_model.voiceTestStatus().contains(u"played"_s) || system ? State::ready
                                                                                         : State::warning);
    m_voiceNote->setText(voiceProviderFor(m_selectedVoiceProviderID).notes);
}

// ---- The model's changes ----

void SettingsTabView::handleModelChange(AppModel::Field field)
{
    // Brings the pickers into line with the model. Other fields fall through to default, as the
    // status rows, steppers and toggle are refreshed by their m_bind callbacks.
    switch (field) {
    case F::providers:
        showProviderChoice();
        break;
    case F::providerConfig:
        // providerConfig is announced for any part of the configuration. When testOrRefresh stores
        // a new base URL, the model name equals the one last seen, so the picker is left alone.
        if (m_model.providerConfig().modelName != m_seenModelName) {
            m_seenModelName = m_model.providerConfig().modelName;
            setSelectedModel(m_seenModelName);
        }
        break;
    case F::availableModels:
        showModels();
        // Comes after the refill, so that a model it selects is already among the picker's
        // choices.
        modelListChanged();
        break;
    case F::voiceProviders:
        showVoiceProviderChoice();
        break;
    case F::voiceConfig:
        // Name and voice are checked separately because either can change alone. After
        // chooseVoiceID the name still equals the one last seen, so only the second block runs.
        if (m_model.voiceConfig().modelName != m_seenVoiceModel) {
            m_seenVoiceModel = m_model.voiceConfig().modelName;
            setSelectedVoiceModel(m_seenVoiceModel);
        }
        if (m_model.voiceConfig().voiceID != m_seenVoiceID) {
            m_seenVoiceID = m_model.voiceConfig().voiceID;
            setSelectedVoiceID(m_seenVoiceID);
        }
        break;
    case F::availableVoiceModels:
        showVoiceModels();
        break;
    case F::availableVoiceIDs:
        showVoiceIDs();
        break;
    default:
        break;
    }
}

// Moves the selection to the first model when the selected one is no longer offered. With a and b
// listed and c selected, a becomes the selection and is stored. An empty list changes nothing, so
// the choice outlives a moment without models.
void SettingsTabView::modelListChanged()
{
    const QStringList &models = m_model.availableModels();
    if (models.isEmpty() || models.contains(m_selectedModel))
        return;
    // Done before the configuration is written, so the local copy already holds the new name when
    // that write is announced and handleModelChange runs.
    setSelectedModel(models.first());
    ProviderConfiguration config = m_model.providerConfig();
    config.modelName = models.first();
    m_model.setProviderConfig(config);
}

// Updates the local copy and the picker but does not write to the model, so handleModelChange can
// call it without causing another change. The two voice setters below keep to the same rule.
void SettingsTabView::setSelectedModel(const QString &name)
{
    m_selectedModel = name;
    selectPickerValue(m_modelPicker, name);
}

void SettingsTabView::setSelectedVoiceModel(const QString &name)
{
    m_selectedVoiceModel = name;
    selectPickerValue(m_voiceModelPicker, name);
}

// Two controls show the voice ID, so both are set here; leaving out the field would let it show an
// older voice than the picker.
void SettingsTabView::setSelectedVoiceID(const QString &id)
{
    m_selectedVoiceID = id;
    selectPickerValue(m_voiceIDPicker, id);
    setTextIfChanged(m_voiceIDField, id);
}

// ---- The user's edits ----

ProviderProfile SettingsTabView::providerFor(const QString &id) const
{
    // An unknown id gives the first listed provider, and an empty list gives the built-in custom
    // profile. The caller therefore gets a filled profile in each case, but its id may differ from
    // the one asked for.
    const QList<ProviderProfile> &providers = m_model.providers();
    for (const ProviderProfile &p : providers) {
        if (p.id == id)
            return p;
    }
    return providers.isEmpty() ? builtInCustomProvider() : providers.first();
}

// Looks up like providerFor, except that an empty list gives a default-constructed profile.
// Callers then read that profile's default name, status and notes.
VoiceProviderProfile SettingsTabView::voiceProviderFor(const QString &id) const
{
    const QList<VoiceProviderProfile> &providers = m_model.voiceProviders();
    for (const VoiceProviderProfile &p : providers) {
        if (p.id == id)
            return p;
    }
    return providers.isEmpty() ? VoiceProviderProfile{} : providers.first();
}

// Applies the provider's profile to the model, then brings the local copies and controls into line
// with it. Unsaved edits to the name and URL are replaced by the profile's values, while a typed
// API key is left as it is.
void SettingsTabView::chooseProvider(const QString &id)
{
    // Qt emits activated even when the current item is picked again; without this return, that
    // would replace an edited URL with the profile's.
    if (id == m_selectedProviderID)
        return;
    // Set before the model is told, so a handler that runs during applyProviderSelection already
    // sees the new provider.
    m_selectedProviderID = id;
    const ProviderProfile profile = providerFor(id);
    m_model.applyProviderSelection(profile);
    m_customProviderName = profile.name;
    m_baseURL = profile.baseURL;
    // setText does not emit textEdited, so the copies are set by hand above; changing only the
    // fields would leave the old values to be saved.
    m_providerNameField->setText(m_customProviderName);
    m_baseURLField->setText(m_baseURL);
    // Comes after applyProviderSelection, so the profile's default is what ends up selected even
    // if a change handler picked another name during that call.
    setSelectedModel(profile.defaultModel);
    showProviderChoice();
}

void SettingsTabView::chooseModel(const QString &name)
{
    if (name == m_selectedModel)
        return;
    m_selectedModel = name;
    // Only the name is changed in a copy of the stored configuration, so a base URL that was
    // edited but not saved stays in its field and out of the model.
    ProviderConfiguration config = m_model.providerConfig();
    config.modelName = name;
    m_model.setProviderConfig(config);
}

namespace {
// Takes the configuration and key by value, so they live in the coroutine's frame and the caller
// can clear its own key while the work is still going on. The model is held by reference and has
// to outlive the task.
QCoro::Task<void> saveThenRefresh(AppModel &model, ProviderConfiguration config, QString key)
{
    // Awaited so that the refresh starts after the save has finished.
    co_await model.saveProviderSettings(config, key);
    // Holds a value even when the key is empty, so refreshModels is given an empty string in that
    // case and not nullopt.
    const std::optional<QString> refreshKey = key;
    co_await model.refreshModels(refreshKey);
}

// The voice counterpart, with the same ownership of its arguments. testVoice is handed only a key,
// so the configuration has to reach the model through the save first.
QCoro::Task<void> saveThenTestVoice(AppModel &model, VoiceConfiguration config, QString key)
{
    co_await model.saveVoiceSettings(config, key);
    const std::optional<QString> testKey = key;
    co_await model.testVoice(testKey);
}
} // namespace

// Builds a new configuration from the local copies, trimming the name, model and URL but passing
// the key on as typed. An accepted key starts a save followed by a model refresh, and is then
// cleared from the view.
void SettingsTabView::saveSettings()
{
    const QString model = text::trimmed(m_selectedModel);
    ProviderConfiguration config;
    config.providerID = m_selectedProviderID;
    config.providerName = text::trimmed(m_customProviderName);
    // A model name that is blank after trimming does not erase the stored one; the model's current
    // name is saved again.
    config.modelName = model.isEmpty() ? m_model.providerConfig().modelName : model;
    config.baseURL = text::trimmed(m_baseURL);
    const QString key = m_apiKey;
    if (AppModel::refusesSecretField(key)) {
        // Refused whole: the key's status says why, the models are not asked for with it,
        // and what was pasted stays in the field to be mended.
        (void)m_model.saveProviderSettings(config, key);
        return;
    }
    saveThenRefresh(m_model, config, key);
    // The task has its own copy of the key by now. Both places have to be cleared: clear on the
    // field emits no textEdited, so m_apiKey would otherwise keep the key and the next Save would
    // send it again.
    m_apiKey.clear();
    m_apiKeyField->clear();
}

// Shared by the Test and Models buttons. The call below takes only a key, so the typed base URL is
// stored in the model first. The key is not cleared here, which leaves it in the field for a later
// Save.
void SettingsTabView::testOrRefresh(bool test)
{
    ProviderConfiguration config = m_model.providerConfig();
    config.baseURL = text::trimmed(m_baseURL);
    m_model.setProviderConfig(config);
    const std::optional<QString> key = m_apiKey;
    if (test)
        m_model.testProviderConnection(key);
    else
        m_model.refreshModels(key);
}

// Works like chooseProvider, with a default voice as well as a default model. The early return
// again protects an edited URL, and a typed voice key is kept.
void SettingsTabView::chooseVoiceProvider(const QString &id)
{
    if (id == m_selectedVoiceProviderID)
        return;
    m_selectedVoiceProviderID = id;
    const VoiceProviderProfile profile = voiceProviderFor(id);
    m_model.applyVoiceProviderSelection(profile);
    m_voiceBaseURL = profile.baseURL;
    m_voiceBaseURLField->setText(m_voiceBaseURL);
    setSelectedVoiceModel(profile.defaultModel);
    setSelectedVoiceID(profile.defaultVoice);
    // Both calls depend on the new provider id: the first enables or disables the fields and the
    // test button, the second updates the two status rows and the note.
    showVoiceProviderChoice();
    showVoiceStatus();
}

void SettingsTabView::chooseVoiceModel(const QString &name)
{
    if (name == m_selectedVoiceModel)
        return;
    m_selectedVoiceModel = name;
    VoiceConfiguration config = m_model.voiceConfig();
    config.modelName = name;
    m_model.setVoiceConfig(config);
    // Follows the write, so the diagnostics are asked for once the model holds the new name.
    m_model.refreshVoiceDiagnostics();
}

// Serves both the picker and the ID field, and brings the other control into line. Typing abc runs
// it with a, ab and abc, so the model is written and the diagnostics refreshed after each
// keystroke.
void SettingsTabView::chooseVoiceID(const QString &id)
{
    if (id == m_selectedVoiceID)
        return;
    // Set before the model is written, so when handleModelChange answers that write it sets the
    // same ID again and the typed text stays as it is.
    m_selectedVoiceID = id;
    selectPickerValue(m_voiceIDPicker, id);
    setTextIfChanged(m_voiceIDField, id);
    VoiceConfiguration config = m_model.voiceConfig();
    config.voiceID = id;
    m_model.setVoiceConfig(config);
    m_model.refreshVoiceDiagnostics();
}

// The provider's name comes from its profile, as the voice card has no field for it. Trimming
// affects the result only, not the copies or the fields. Unlike in saveSettings, a blank model
// name is passed on as empty.
VoiceConfiguration SettingsTabView::voiceConfigurationFromFields() const
{
    VoiceConfiguration config;
    config.providerID = m_selectedVoiceProviderID;
    config.providerName = voiceProviderFor(m_selectedVoiceProviderID).name;
    config.modelName = text::trimmed(m_selectedVoiceModel);
    config.voiceID = text::trimmed(m_selectedVoiceID);
    config.baseURL = text::trimmed(m_voiceBaseURL);
    return config;
}

bool SettingsTabView::voiceKeyRefused(const VoiceConfiguration &config, const QString &key)
{
    // The system voice takes no key, so none is refused for it.
    return config.providerID != kSystemVoiceProviderID && AppModel::refusesSecretField(key);
}

void SettingsTabView::saveVoiceSettings()
{
    const VoiceConfiguration config = voiceConfigurationFromFields();
    const QString key = m_voiceAPIKey;
    // Called for a refused key too, so that the model can set the status that explains the
    // refusal. The check below only decides whether the field is cleared.
    m_model.saveVoiceSettings(config, key);
    // A refused key stays in its field to be mended; its status says why.
    if (voiceKeyRefused(config, key))
        return;
    m_voiceAPIKey.clear();
    m_voiceKeyField->clear();
}

// Saves what the card shows and then tests it, so a voice need not be saved by hand before it is
// tried. The key is checked first because saveThenTestVoice goes on to the test once its save
// returns.
void SettingsTabView::testVoice()
{
    const QString typed = m_voiceAPIKey;
    const VoiceConfiguration config = voiceConfigurationFromFields();
    if (voiceKeyRefused(config, typed)) {
        // Nothing is saved, and no test runs with a key that was refused.
        (void)m_model.saveVoiceSettings(config, typed);
        return;
    }
    saveThenTestVoice(m_model, config, typed);
    // The typed key has been handed over for saving, so it is cleared as after Save Voice. A later
    // test with the field left empty passes an empty key.
    m_voiceAPIKey.clear();
    m_voiceKeyField->clear();
}

} // namespace tavro
