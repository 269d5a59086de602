#pragma once

#include "models/VoiceTurnState.h"
#include "views/mainwindow/PanelTab.h"
#include "views/components/KeyboardButton.h"
#include "views/components/RoundedPanel.h"

#include <QList>
#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace tavro {

class AppModel;
class ElidingLabel;
class IconLabel;
class StyledButton;

// What the first-run chips look at, read off the model in one go.
struct OnboardingReadiness {
    QString apiKeyStatus;
    QString modelName;
    QString voiceProviderID;
    QString voiceAPIKeyStatus;
    VoiceTurnState voiceTurnState = VoiceTurnState::idle;
    QString computerControlStatus;

    static OnboardingReadiness of(const AppModel &model);
};

struct OnboardingChipState {
    QString title;
    bool isReady = false;
    bool operator==(const OnboardingChipState &) const = default;
};

// The five chips of the first-run card, in card order: AI, Model, Voice, Mic, Control.
QList<OnboardingChipState> onboardingChipStates(const OnboardingReadiness &readiness);

// A plain button whose label is laid out from widgets on a rounded background of its
// own; the label's widgets let clicks through to the button.
class CardButton : public KeyboardButton {
    Q_OBJECT
public:
    CardButton(ViewColor background, qreal cornerRadius, QBoxLayout *label, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Widgets added to the label after construction pass their clicks on too.
    void childEvent(QChildEvent *event) override;

private:
    ViewColor m_background;
    qreal m_radius;
};

// One "Try now" command: submits its prompt as a request of its own.
class ExampleCommandButton final : public CardButton {
    Q_OBJECT
public:
    ExampleCommandButton(AppModel &model, const QString &title, const QString &prompt, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString prompt() const { return m_prompt; }

private:
    QString m_title;
    QString m_prompt;
};

class OnboardingChip final : public RoundedPanel {
    Q_OBJECT
public:
    explicit OnboardingChip(const QString &title, QWidget *parent = nullptr);

    void setReady(bool ready);
    bool isReady() const { return m_ready; }
    QString title() const;
    IconLabel *label() const { return m_label; }

private:
    IconLabel *m_label;
    bool m_ready = false;
};

// The look both setup cards share: a panel tinted at 9 % and outlined at 16 %, whose stack
// opens with a header row of a white symbol on a tinted tile beside a headline and caption.
class TintedCard : public RoundedPanel {
    Q_OBJECT
public:
    TintedCard(ViewColor tint, const QString &symbol, const QString &title, const QString &detail,
               QWidget *parent = nullptr);

    QVBoxLayout *stack() const { return m_stack; }
    QHBoxLayout *header() const { return m_header; }

private:
    QVBoxLayout *m_stack;
    QHBoxLayout *m_header;
};

// The first-run card: welcome, readiness chips, example commands, tab shortcuts, "Done".
class OnboardingCard final : public TintedCard {
    Q_OBJECT
public:
    explicit OnboardingCard(AppModel &model, QWidget *parent = nullptr);

    const QList<OnboardingChip *> &chips() const { return m_chips; }
    const QList<ExampleCommandButton *> &examples() const { return m_examples; }
    StyledButton *tabButton(PanelTab tab) const;
    StyledButton *doneButton() const { return m_done; }

Q_SIGNALS:
    void tabRequested(tavro::PanelTab tab);

private:
    void refreshChips();

    AppModel &m_model;
    QList<OnboardingChip *> m_chips;
    QList<ExampleCommandButton *> m_examples;
    QList<std::pair<PanelTab, StyledButton *>> m_tabButtons;
    StyledButton *m_done;
};

} // namespace tavro
