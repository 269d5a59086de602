#pragma once

#include "AppModel.h"
#include "views/components/KeyedRows.h"
#include "views/components/ModelBinder.h"

#include <memory>

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace tavro {

class ElidingLabel;
class HealthRow;
class ScreenFrame;
class SettingsStepper;
class StyledButton;

// The Settings tab: the launch readiness card, app behaviour, the AI connection and its
// status, the voice connection, its status and diagnostics, and Live Talk timing. The
// provider and voice settings are edited as view-local copies, filled from the model when
// the tab is made (without running any handler, so filling never changes the stored
// configuration) and handed back only through the model's operations. Handlers run on
// the user's own edits.
class SettingsTabView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsTabView(AppModel &model, QWidget *parent = nullptr);
    ~SettingsTabView() override;

    // The view-local texts.
    const QString &selectedProviderID() const { return m_selectedProviderID; }
    const QString &selectedModel() const { return m_selectedModel; }
    const QString &customProviderName() const { return m_customProviderName; }
    const QString &baseURL() const { return m_baseURL; }
    const QString &apiKey() const { return m_apiKey; }
    const QString &selectedVoiceProviderID() const { return m_selectedVoiceProviderID; }
    const QString &selectedVoiceModel() const { return m_selectedVoiceModel; }
    const QString &selectedVoiceID() const { return m_selectedVoiceID; }
    const QString &voiceBaseURL() const { return m_voiceBaseURL; }
    const QString &voiceAPIKey() const { return m_voiceAPIKey; }

    void saveSettings();
    void saveVoiceSettings();

private:
    void buildAppBehaviour(ScreenFrame *frame);
    void buildProviderCards(ScreenFrame *frame);
    void buildVoiceCards(ScreenFrame *frame);
    void buildLiveTalkCard(ScreenFrame *frame);

    void syncLocalState();
    void showLocalState();
    void handleModelChange(AppModel::Field field);

    // Handlers of the user's edits.
    void chooseProvider(const QString &id);
    void chooseModel(const QString &name);
    void testOrRefresh(bool test);
    void chooseVoiceProvider(const QString &id);
    void chooseVoiceModel(const QString &name);
    void chooseVoiceID(const QString &id);
    void testVoice();

    // Handlers of the model's changes.
    void modelListChanged();

    ProviderProfile providerFor(const QString &id) const;
    VoiceProviderProfile voiceProviderFor(const QString &id) const;
    VoiceConfiguration voiceConfigurationFromFields() const;
    static bool voiceKeyRefused(const VoiceConfiguration &config, const QString &key);
    void setSelectedModel(const QString &name);
    void setSelectedVoiceModel(const QString &name);
    void setSelectedVoiceID(const QString &id);
    void showProviderChoice();
    void showModels();
    void showVoiceProviderChoice();
    void showVoiceModels();
    void showVoiceIDs();
    void showVoiceStatus();

    AppModel &m_model;
    ModelBinder<AppModel> m_bind;

    QString m_selectedProviderID = QStringLiteral("openai");
    QString m_selectedModel;
    QString m_customProviderName;
    QString m_baseURL;
    QString m_apiKey;
    QString m_selectedVoiceProviderID = QStringLiteral("macos");
    QString m_selectedVoiceModel = QStringLiteral("system");
    QString m_selectedVoiceID = QStringLiteral("system-default");
    QString m_voiceBaseURL;
    QString m_voiceAPIKey;

    // What the value-change handlers compare against.
    QString m_seenModelName;
    QString m_seenVoiceModel;
    QString m_seenVoiceID;

    QCheckBox *m_launchToggle = nullptr;
    QComboBox *m_providerPicker = nullptr;
    QWidget *m_providerNameRow = nullptr;
    QLineEdit *m_providerNameField = nullptr;
    QLineEdit *m_baseURLField = nullptr;
    QComboBox *m_modelPicker = nullptr;
    QLineEdit *m_apiKeyField = nullptr;
    StyledButton *m_saveButton = nullptr;
    StyledButton *m_testButton = nullptr;
    StyledButton *m_modelsButton = nullptr;

    QComboBox *m_voiceProviderPicker = nullptr;
    QLineEdit *m_voiceBaseURLField = nullptr;
    QComboBox *m_voiceModelPicker = nullptr;
    QComboBox *m_voiceIDPicker = nullptr;
    QLineEdit *m_voiceIDField = nullptr;
    QLineEdit *m_voiceKeyField = nullptr;
    StyledButton *m_saveVoiceButton = nullptr;
    StyledButton *m_testVoiceButton = nullptr;
    HealthRow *m_voiceKeyRow = nullptr;
    HealthRow *m_voiceTestRow = nullptr;
    ElidingLabel *m_voiceNote = nullptr;
    std::unique_ptr<KeyedRows<VoiceDiagnosticItem, QString, HealthRow>> m_diagnostics;
};

} // namespace tavro
