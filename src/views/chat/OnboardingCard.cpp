/*
 * Builds the welcome card: readiness chips, example commands, shortcuts to three tabs and a Done
 * button. OnboardingReadiness::of reads the model, onboardingChipStates turns those values into
 * titled flags, and refreshChips writes the flags onto the chips by position. A binder calls
 * refreshChips when one of the fields read there changes. An example sends its prompt straight to
 * the model, while a tab button only emits a signal and leaves the switch to whoever listens.
 */
#include "views/chat/OnboardingCard.h"

#include "views/components/Onboarding.h"

#include "AppModel.h"
#include "views/components/AdaptiveGridLayout.h"
#include "views/components/ElidingLabel.h"
#include "views/components/IconLabel.h"
#include "views/components/ModelBinder.h"
#include "views/components/Shapes.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolView.h"
#include "models/KeyStatusTexts.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {


// The title is what the button shows; the prompt is what a click submits.
struct ExampleCommand {
    QString title;
    QString prompt;
};

const QList<ExampleCommand> &exampleCommands()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<ExampleCommand> commands{
        {u"Summarize file"_s, u"Summarize the file I upload and give me the key points."_s},
        {u"Draft message"_s, u"Draft a clear message. Do not send it."_s},
        {u"Web research"_s, u"Search the web for AI automation tools."_s},
        {u"Computer status"_s, u"Advanced computer use status."_s},
    };
    return commands;
}

void passClicksThrough(QObject *object)
{
    // An object's children include its layouts, which are no widgets; the cast gives null for them
    // and they are skipped.
    if (auto *widget = qobject_cast<QWidget *>(object)) {
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        for (QObject *child : widget->children())
            passClicksThrough(child);
    }
}

} // namespace

// The values go in by position, so their order has to follow the members of OnboardingReadiness.
OnboardingReadiness OnboardingReadiness::of(const AppModel &model)
{
    return {model.apiKeyStatus(),       model.providerConfig().modelName, model.voiceConfig().providerID,
            model.voiceAPIKeyStatus(),  model.voiceTurnState(),           model.computerControlStatus()};
}

// Readiness is judged partly from status texts: the key statuses must equal the saved constants,
// and the control status must begin with "Ready" in that case, so "Ready now" passes and "ready"
// does not. Rewording a status therefore changes its chip. The system voice needs no key, and the
// microphone counts as ready in every state but failed.
QList<OnboardingChipState> onboardingChipStates(const OnboardingReadiness &r)
{
    // Used twice: with a saved key but an empty model name, both the AI and the Model chip stay
    // unready.
    const bool hasModel = !r.modelName.isEmpty();
    return {
        {u"AI"_s, r.apiKeyStatus == kProviderKeySavedStatus && hasModel},
        {u"Model"_s, hasModel},
        {u"Voice"_s, r.voiceProviderID == kSystemVoiceProviderID || r.voiceAPIKeyStatus == kVoiceKeySavedStatus},
        {u"Mic"_s, r.voiceTurnState != VoiceTurnState::failed},
        {u"Control"_s, r.computerControlStatus.startsWith(u"Ready"_s, Qt::CaseSensitive)},
    };
}

CardButton::CardButton(ViewColor background, qreal cornerRadius, QBoxLayout *label, QWidget *parent)
    : KeyboardButton(parent), m_background(background), m_radius(cornerRadius)
{
    setCursor(Qt::PointingHandCursor);
    setLayout(label);
    passClicksThrough(this);
    // passClicksThrough marked the button along with its children; without this line the button
    // would get no clicks either.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

// The size comes from the content laid out inside; with no layout, the invalid QSize states no
// preference.
QSize CardButton::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(); }

QSize CardButton::minimumSizeHint() const { return layout() ? layout()->minimumSize() : QSize(); }

void CardButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()), m_radius);
    p.fillPath(shape, m_background.resolve(palette()));
    // The pressed shade goes over the background in the same shape, so the rounded corners stay
    // clear.
    if (isDown())
        p.fillPath(shape, ViewColor(ColorRole::primary).opacity(0.08).resolve(palette()));
    // Drawn one point in from the edge, so that the ring's stroke is not cut off by the widget's
    // bounds.
    if (showsFocusRing())
        paintFocusRing(p, continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_radius));
}

// Subclasses fill the layout after the CardButton constructor has run, so its own pass misses
// their labels. Each child is marked here as it arrives; otherwise a press on a label would not
// land on the button directly.
void CardButton::childEvent(QChildEvent *event)
{
    KeyboardButton::childEvent(event);
    if (event->added())
        passClicksThrough(event->child());
}

ExampleCommandButton::ExampleCommandButton(AppModel &model, const QString &title, const QString &prompt,
                                           QWidget *parent)
    : CardButton(ViewColor(ColorRole::controlBackground).opacity(0.76), 8, new QHBoxLayout, parent), m_title(title),
      m_prompt(prompt)
{
    // paintEvent draws no button text, so this does not show the title twice; the label below
    // displays it.
    setText(title);
    // The cast holds because the initializer above hands CardButton a QHBoxLayout; a change there
    // must be made here too.
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->setContentsMargins(10, 8, 10, 8);
    auto *label = new ElidingLabel(title);
    label->setTextStyle(TextStyle::caption, QFont::DemiBold);
    label->setMaximumLines(1);
    auto *arrow = new SymbolView(u"arrow.up.right"_s, textStyleMetrics(TextStyle::caption2).size, ColorRole::primary);
    arrow->setWeight(QFont::DemiBold);
    row->addWidget(label, 1, Qt::AlignVCenter);
    row->addWidget(arrow, 0, Qt::AlignVCenter);
    // Only the prompt goes: the composer's text and tray stay as they are.
    connect(this, &QAbstractButton::clicked, this, [&model, prompt] { model.submitUserText(prompt, {}); });
}

// A chip starts with the empty circle in the secondary colour, the same look setReady(false)
// gives.
OnboardingChip::OnboardingChip(const QString &title, QWidget *parent)
    : RoundedPanel(ViewColor(ColorRole::controlBackground).opacity(0.82), 8, parent),
      m_label(new IconLabel(u"circle"_s, title, TextStyle::caption2, QFont::DemiBold))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(9, 6, 9, 6);
    layout->addWidget(m_label);
    m_label->setMaximumLines(1);
    m_label->setColor(ColorRole::secondary);
}

// Symbol and colour change together, so the state can be read without telling the colours apart.
void OnboardingChip::setReady(bool ready)
{
    m_ready = ready;
    m_label->setSymbol(ready ? u"checkmark.circle.fill"_s : u"circle"_s);
    m_label->setColor(ready ? ViewColor(NamedColor::green) : ViewColor(ColorRole::secondary));
}

QString OnboardingChip::title() const { return m_label->text(); }

// One tint serves at three strengths: 0.09 for the background, 0.16 for the outline and full
// behind the symbol. The header is the first row of the stack, and a subclass appends its own rows
// below it.
TintedCard::TintedCard(ViewColor tint, const QString &symbol, const QString &title, const QString &detail,
                       QWidget *parent)
    : RoundedPanel(tint.opacity(0.09), 10, parent), m_stack(new QVBoxLayout(this)), m_header(new QHBoxLayout)
{
    setOutline(tint.opacity(0.16), 1);
    m_stack->setContentsMargins(14, 14, 14, 14);
    m_stack->setSpacing(12);
    m_header->setSpacing(12);

    auto *tile = new RoundedPanel(tint, 8, this);
    tile->setFixedSize(36, 36);
    auto *tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    auto *glyph = new SymbolView(symbol, 18, NamedColor::white);
    glyph->setWeight(QFont::DemiBold);
    tileLayout->addWidget(glyph, 0, Qt::AlignCenter);
    // Top alignment keeps the tile level with the headline when the detail wraps onto more lines.
    m_header->addWidget(tile, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *headline = new ElidingLabel(title, this);
    headline->setObjectName(u"cardTitle"_s);
    headline->setTextStyle(TextStyle::headline);
    auto *caption = new ElidingLabel(detail, this);
    caption->setObjectName(u"cardDetail"_s);
    caption->setTextStyle(TextStyle::caption);
    caption->setTextColor(ColorRole::secondary);
    column->addWidget(headline);
    column->addWidget(caption);
    m_header->addLayout(column, 1);
    m_stack->addLayout(m_header);
}

OnboardingCard::OnboardingCard(AppModel &model, QWidget *parent)
    : TintedCard(NamedColor::green, u"checklist.checked"_s, u"Welcome to Tavro Agent"_s,
                 u"Tavro Agent helps you control your computer with AI, voice, and safe confirmations."_s, parent),
      m_model(model), m_done(new StyledButton(u"Done"_s, {}, ButtonStyle::borderedProminent))
{
    setObjectName(u"onboardingCard"_s);
    QVBoxLayout *stack = this->stack();

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    // Only the titles are used here. The chips are kept in the order of the states, which
    // refreshChips relies on.
    for (const OnboardingChipState &state : onboardingChipStates(OnboardingReadiness::of(model))) {
        auto *chip = new OnboardingChip(state.title);
        m_chips.append(chip);
        chips->addWidget(chip, 0, Qt::AlignVCenter);
    }
    chips->addStretch(1);
    stack->addLayout(chips);

    auto *examples = new QVBoxLayout;
    examples->setSpacing(6);
    auto *tryNow = new ElidingLabel(u"Try now"_s);
    tryNow->setTextStyle(TextStyle::caption, QFont::DemiBold);
    tryNow->setTextColor(ColorRole::secondary);
    examples->addWidget(tryNow);
    auto *grid = new AdaptiveGridLayout(160, std::nullopt, 8, 8);
    grid->setGridAlignment(Qt::AlignHCenter);
    for (const ExampleCommand &command : exampleCommands()) {
        auto *button = new ExampleCommandButton(model, command.title, command.prompt);
        m_examples.append(button);
        grid->addWidget(button);
    }
    examples->addLayout(grid);
    stack->addLayout(examples);

    auto *buttons = new QHBoxLayout;
    for (const auto &[tab, title] : {std::pair{PanelTab::settings, u"Settings"_s}, std::pair{PanelTab::tasks, u"Tasks"_s},
                                     std::pair{PanelTab::safety, u"Safety"_s}}) {
        auto *button = new StyledButton(title, {}, ButtonStyle::automatic);
        // The tab is captured by value, because the list the loop runs over is gone by the time of
        // a click.
        connect(button, &QAbstractButton::clicked, this, [this, tab] { Q_EMIT tabRequested(tab); });
        m_tabButtons.append({tab, button});
        buttons->addWidget(button, 0, Qt::AlignVCenter);
    }
    buttons->addStretch(1);
    buttons->addWidget(m_done, 0, Qt::AlignVCenter);
    // The card does not hide itself here; the dismissal goes through the model.
    connect(m_done, &QAbstractButton::clicked, this, [this] { dismissOnboarding(m_model); });
    stack->addLayout(buttons);

    using F = AppModel::Field;
    ModelBinder<AppModel> bind(&m_model, this);
    // These are the six fields OnboardingReadiness::of reads. A chip that comes to depend on
    // another field needs it listed here, or it goes stale.
    bind.on({F::apiKeyStatus, F::providerConfig, F::voiceConfig, F::voiceAPIKeyStatus, F::voiceTurnState,
             F::computerControlStatus},
            [this] { refreshChips(); });
}

// Returns null for a tab that has no button on the card, so callers have to check.
StyledButton *OnboardingCard::tabButton(PanelTab tab) const
{
    for (const auto &[t, button] : m_tabButtons) {
        if (t == tab)
            return button;
    }
    return nullptr;
}

// Works out all the states anew, whichever field changed, and matches them to the chips by index;
// the loop stops at the shorter list.
void OnboardingCard::refreshChips()
{
    const QList<OnboardingChipState> states = onboardingChipStates(OnboardingReadiness::of(m_model));
    for (qsizetype i = 0; i < states.size() && i < m_chips.size(); ++i)
        m_chips[i]->setReady(states[i].isReady);
}

} // namespace tavro
