/*
 * Lays out the Safety tab as a column of cards inside a ScreenFrame and ties each card to the
 * AppModel. The constructor calls one build method after another, and the order of those calls is
 * the order in which the cards are added. A build method creates its widgets, connects buttons to
 * model calls and registers callbacks on m_bind for the model fields they read. Data thus runs in
 * a circle: a click calls the model, and a field change rewrites the labels and rows. The element,
 * memory and log lists go through KeyedRows members, which match rows to entries by id.
 */
#include "views/tabs/safety/SafetyTabView.h"

#include "core/TextUtils.h"
#include "views/components/AccessibleNames.h"
#include "views/components/ElidingLabel.h"
#include "views/components/Formatters.h"
#include "views/components/HealthRow.h"
#include "views/components/IconLabel.h"
#include "views/components/Onboarding.h"
#include "views/tabs/safety/PermissionDoctorCard.h"
#include "views/tabs/ScreenFrame.h"
#include "views/components/SectionHeader.h"
#include "views/components/SettingsCard.h"
#include "views/components/SettingsControls.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolView.h"
#include "views/components/PlainTextLabel.h"
#include "views/components/WheelGuard.h"
#include "models/KeyStatusTexts.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tavro {

using namespace Qt::Literals::StringLiterals;
using State = ReadinessItem::State;
using F = AppModel::Field;

namespace {

// These three limits cap only the rows built for each list; the model keeps its full lists. With
// 20 visible elements, 8 get a row.
constexpr int kShownElements = 8;
constexpr int kShownMemories = 6;
constexpr int kShownLogLines = 80;

// A case-sensitive test of the start only, so extra words after "Ready" still pass, while "Not
// Ready", "ready" and an empty status do not. Both accessibility rows use it, which keeps the two
// cards in agreement about the same status.
bool startsReady(const QString &status)
{
    return status.startsWith(u"Ready"_s);
}

// The button is returned without a parent, so the caller has to put it in a layout of a card,
// which then gives it one.
StyledButton *safetyButton(const QString &text, const QString &symbol, const QString &objectName,
                     ButtonStyle style = ButtonStyle::bordered)
{
    auto *b = new StyledButton(text, symbol, style);
    b->setObjectName(objectName);
    return b;
}

// A check mark and a sentence that wraps.
QWidget *safetyRow(const QString &text)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new SymbolView(u"checkmark.circle.fill"_s, textStyleMetrics(TextStyle::caption).size,
                                     NamedColor::green),
                      0, Qt::AlignTop);
    layout->addWidget(styledText(text, TextStyle::caption, ColorRole::secondary), 1);
    return row;
}

// Copies at most count entries from the front, so the model's order decides which ones are shown.
// With a count of 8, a list of 3 gives mid(0, 3) and a list of 20 gives mid(0, 8). An empty list
// gives an empty one.
template <class T>
QList<T> firstOf(const QList<T> &list, qsizetype count)
{
    return list.mid(0, std::min(count, list.size()));
}

// Joins role, clickability and frame with bullets, for example "button • clickable • " followed by
// the frame text. Both the creation and the update of a row call it, so a refreshed row reads the
// same as a new one.
QString elementDetail(const AccessibilityElementSnapshot &element)
{
    return element.role + u" \u2022 "_s + (element.canPress ? u"clickable"_s : u"visible"_s) + u" \u2022 "_s
           + element.frameDescription;
}

// Builds the row for one element, with its number on the left and two stacked lines of text. The
// number label gets no object name because it is never updated: the id is also the key of the row,
// so a row keeps its number for as long as it stands for that element.
QWidget *elementRow(const AccessibilityElementSnapshot &element)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    ElidingLabel *number = styledText(u"#"_s + QString::number(element.id), TextStyle::caption2, ColorRole::secondary,
                                      1, QFont::Bold);
    number->setFixedWidth(28);
    layout->addWidget(number, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    ElidingLabel *name = styledText(element.displayName(), TextStyle::caption, ColorRole::primary, 1, QFont::DemiBold);
    // The update callback in buildComputerControlCard finds the labels by these two object names
    // and uses the result without a null check, so a rename has to be made in both places.
    name->setObjectName(u"elementName"_s);
    ElidingLabel *detail = styledText(elementDetail(element), TextStyle::caption2, ColorRole::secondary, 1);
    detail->setObjectName(u"elementDetail"_s);
    texts->addWidget(name);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    return row;
}

// Used both when a log row is created and when it is updated, so the format is kept in one place.
QString logLine(const LocalLogEntry &entry)
{
    return format::timeWithSeconds(entry.createdAt) + u"  "_s + entry.message;
}

} // namespace

// Only supplies the text for a mode; nothing here enforces it. The switch has no default, so a
// compiler with switch warnings on can point out a newly added mode that has no sentence. A value
// outside the listed modes gives an empty string.
QString SafetyTabView::modeDescription(SafetyMode mode)
{
    switch (mode) {
    case SafetyMode::chatOnly:
        return u"Tavro only answers. It will not open apps or websites."_s;
    case SafetyMode::draftOnly:
        return u"Tavro can draft content, but external actions stay locked."_s;
    case SafetyMode::askBeforeActions:
        return u"Tavro asks before opening apps, websites, typing, or clicking."_s;
    case SafetyMode::autopilotSafe:
        return u"Tavro may open apps and websites, but still asks before sensitive actions."_s;
    }
    return {};
}

SafetyTabView::SafetyTabView(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_bind(&model, this)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new ScreenFrame;
    frame->setObjectName(u"safetyFrame"_s);
    outer->addWidget(frame);

    frame->addWidget(new SectionHeader(
        u"Control and privacy"_s,
        u"Tavro should be useful without ever feeling like it has taken over your computer."_s));
    buildFirstRunCard(frame);
    // The doctor card takes the model itself and has its own binder, so this view keeps no pointer
    // to it and does not refresh it.
    frame->addWidget(new PermissionDoctorCard(model));
    buildSafetyModeCard(frame);
    buildComputerControlCard(frame);
    buildMemoryCard(frame);
    buildLogsCard(frame);
}

// Defined here, where widget types that the header only forward-declares are complete. The
// KeyedRows members are destroyed first, then m_bind, and the QWidget base deletes the child
// widgets last.
SafetyTabView::~SafetyTabView() = default;

// Shows three readiness rows, each fed by a different model field, and a header that ends in
// either the "Done" mark or the "Mark Done" button.
void SafetyTabView::buildFirstRunCard(ScreenFrame *frame)
{
    auto *card = new SettingsCard;
    card->setObjectName(u"firstRunCard"_s);
    frame->addWidget(card);

    auto *header = new QHBoxLayout;
    header->addWidget(styledText(u"First-run readiness"_s, TextStyle::headline), 1);
    auto *done = new IconLabel(u"checkmark.circle.fill"_s, u"Done"_s, TextStyle::caption);
    done->setObjectName(u"onboardingDone"_s);
    done->setColor(NamedColor::green);
    StyledButton *markDone = safetyButton(u"Mark Done"_s, {}, u"markDoneButton"_s);
    header->addWidget(done);
    header->addWidget(markDone);
    card->body()->addLayout(header);
    // The two conditions are exact opposites on the same field, so one of the two widgets is meant
    // to show at a time. The click handler below does not touch them; the swap comes from the
    // change of hasCompletedOnboarding.
    m_bind.visible(done, {F::hasCompletedOnboarding}, [this] { return m_model.hasCompletedOnboarding(); });
    m_bind.visible(markDone, {F::hasCompletedOnboarding}, [this] { return !m_model.hasCompletedOnboarding(); });
    connect(markDone, &QAbstractButton::clicked, this, [this] { dismissOnboarding(m_model); });

    // The rows start with an empty detail and a state that is not ready, so no row claims
    // readiness before its binding has read the model.
    auto *provider = new HealthRow(u"AI provider"_s, {}, State::actionNeeded);
    provider->setObjectName(u"aiProviderRow"_s);
    auto *modelRow = new HealthRow(u"Model"_s, {}, State::actionNeeded);
    modelRow->setObjectName(u"modelRow"_s);
    auto *accessibility = new HealthRow(u"Accessibility"_s, {}, State::warning);
    accessibility->setObjectName(u"firstRunAccessibilityRow"_s);
    card->addWidget(provider);
    card->addWidget(modelRow);
    card->addWidget(accessibility);
    // The status must equal the saved-key text exactly. Any other status, whatever it says, is
    // shown as "Add key in Settings" with action needed.
    m_bind.on({F::apiKeyStatus}, [this, provider] {
        const bool saved = m_model.apiKeyStatus() == kProviderKeySavedStatus;
        provider->setDetail(saved ? u"API key saved"_s : u"Add key in Settings"_s);
        provider->setState(saved ? State::ready : State::actionNeeded);
    });
    // Readiness here means only that a model name is set; whether the provider knows that name is
    // not checked.
    m_bind.on({F::providerConfig}, [this, modelRow] {
        const QString &name = m_model.providerConfig().modelName;
        modelRow->setDetail(name.isEmpty() ? u"Choose a model"_s : name);
        modelRow->setState(name.isEmpty() ? State::actionNeeded : State::ready);
    });
    // The model's own status text is shown unchanged. Missing control is a warning rather than
    // action needed, unlike a missing key or model name in the rows above.
    m_bind.on({F::computerControlStatus}, [this, accessibility] {
        accessibility->setDetail(m_model.computerControlStatus());
        accessibility->setState(startsReady(m_model.computerControlStatus()) ? State::ready : State::warning);
    });
}

void SafetyTabView::buildSafetyModeCard(ScreenFrame *frame)
{
    auto *card = new SettingsCard;
    card->setObjectName(u"safetyModeCard"_s);
    frame->addWidget(card);

    // Kept as a member because the user's choice and the model binding both have to set its
    // selection.
    m_modePicker = newPicker();
    m_modePicker->setObjectName(u"safetyModePicker"_s);
    guardWheel(m_modePicker);
    // The text of a mode serves as both fields of a choice. The handler below turns it back into a
    // mode with enumFromText, so that function has to accept what toText gives for every mode.
    QList<PickerChoice> choices;
    for (SafetyMode mode : allCases<SafetyMode>())
        choices.append({toText(mode), toText(mode)});
    fillPicker(m_modePicker, choices, toText(m_model.safetyMode()));
    card->addWidget(labelledRow(u"Safety mode"_s, m_modePicker));
    // QComboBox sends activated only when the user picks an item, so setting the selection from
    // code does not come back here and write to the model again. Text that matches no mode leaves
    // the model as it was.
    connect(m_modePicker, &QComboBox::activated, this, [this](int index) {
        if (const auto mode = enumFromText<SafetyMode>(m_modePicker->itemData(index).toString()))
            m_model.setSafetyMode(*mode);
        // The picker shows what the model holds, also when the change did not take.
        selectPickerValue(m_modePicker, toText(m_model.safetyMode()));
    });

    ElidingLabel *description = styledText({}, TextStyle::caption, ColorRole::secondary);
    description->setObjectName(u"safetyModeDescription"_s);
    card->addWidget(description);
    // Follows mode changes that did not come from this picker too, and keeps the sentence below in
    // line with the selected mode.
    m_bind.on({F::safetyMode}, [this, description] {
        selectPickerValue(m_modePicker, toText(m_model.safetyMode()));
        description->setText(modeDescription(m_model.safetyMode()));
    });

    // These sentences are fixed and stay the same in every safety mode.
    for (const QString &text : {u"Stop cancels listening, speech, and active tasks."_s,
                                u"Moving the real mouse pauses AI cursor work."_s,
                                u"Posting, sending, purchases, deletes, and account changes require confirmation."_s,
                                u"API keys are stored in the desktop keyring and are not written to logs."_s})
        card->addWidget(safetyRow(text));
}

// Combines the control status, the buttons that act on it and the latest inspected elements. None
// of the three button handlers changes a widget; the rows, the hint and the list wait for their
// model fields.
void SafetyTabView::buildComputerControlCard(ScreenFrame *frame)
{
    auto *card = new SettingsCard;
    card->setObjectName(u"computerControlCard"_s);
    card->body()->setSpacing(10);
    frame->addWidget(card);

    auto *header = new QHBoxLayout;
    header->addWidget(styledText(u"Computer control"_s, TextStyle::headline), 1);
    StyledButton *check = safetyButton(u"Check"_s, {}, u"controlCheck"_s);
    StyledButton *inspect = safetyButton(u"Inspect UI"_s, {}, u"inspectUI"_s);
    StyledButton *grant = safetyButton(u"Grant Permission"_s, {}, u"grantPermission"_s);
    header->addWidget(check);
    header->addWidget(inspect);
    header->addWidget(grant);
    card->body()->addLayout(header);
    connect(check, &QAbstractButton::clicked, this, [this] { m_model.refreshComputerControlStatus(false); });
    // Inspection is sent as if the user had written this sentence, so the wording is the request
    // itself and not just a label. Results reach the list below through the visibleElements
    // binding.
    connect(inspect, &QAbstractButton::clicked, this,
            [this] { m_model.submitUserText(u"Inspect visible UI elements."_s, {}); });
    // The function is static and needs only the model, so this button works without a pointer to
    // the doctor card.
    connect(grant, &QAbstractButton::clicked, this, [this] { PermissionDoctorCard::requestAccessibility(m_model); });

    auto *accessibility = new HealthRow(u"Accessibility"_s, {}, State::warning);
    accessibility->setObjectName(u"controlAccessibilityRow"_s);
    // The state is set once, as ready; the binding for this row changes only the detail.
    auto *activeApp = new HealthRow(u"Active app"_s, {}, State::ready);
    activeApp->setObjectName(u"activeAppRow"_s);
    card->addWidget(accessibility);
    card->addWidget(activeApp);
    card->addWidget(styledText(u"Current safe tools: active app check, browser search, browser/UI inspection, "
                               u"confirmed result opening, numbered element click after confirmation, type into "
                               u"focused field, common keyboard shortcuts, screen help, notes, and local website "
                               u"creation."_s,
                               TextStyle::caption, ColorRole::secondary));
    card->addWidget(styledText(u"Natural commands: Inspect browser. Open result 1. Click element 1. Draft a message. "
                               u"Summarize my clipboard."_s,
                               TextStyle::caption, ColorRole::secondary));
    ElidingLabel *hint = styledText(u"If control stays off, turn on assistive technologies in the desktop's "
                                    u"accessibility settings, so the accessibility bus is on, then reopen the apps "
                                    u"Tavro should read."_s,
                                    TextStyle::caption, NamedColor::orange);
    hint->setObjectName(u"reinstallHint"_s);
    card->addWidget(hint);
    // One readiness value sets the row's state and the hint's visibility, so the hint is hidden
    // exactly when the row is shown as ready.
    m_bind.on({F::computerControlStatus}, [this, accessibility, hint] {
        const bool ready = startsReady(m_model.computerControlStatus());
        accessibility->setDetail(m_model.computerControlStatus());
        accessibility->setState(ready ? State::ready : State::warning);
        setVisibleIfChanged(hint, !ready);
    });
    m_bind.on({F::activeApplicationName}, [this, activeApp] { activeApp->setDetail(m_model.activeApplicationName()); });

    // The divider, heading, rows and spoken-command hint share one container so that they can be
    // hidden together when there are no elements.
    auto *group = new QWidget;
    group->setObjectName(u"visibleElementsGroup"_s);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->setSpacing(10);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // A plain QFrame line is drawn in the palette's WindowText color, so the separator color has
    // to be set under that role. palette() returns a const reference, which is why a copy is
    // changed and then set back.
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::WindowText, ViewColor(ColorRole::separator).resolve(dividerPalette));
    divider->setPalette(dividerPalette);
    groupLayout->addWidget(divider);
    groupLayout->addWidget(styledText(u"Latest visible elements"_s, TextStyle::caption, ColorRole::primary, 0,
                                      QFont::DemiBold));
    auto *rows = new QVBoxLayout;
    rows->setSpacing(10);
    groupLayout->addLayout(rows);
    groupLayout->addWidget(styledText(u"To click one: say 'Click element 1'."_s, TextStyle::caption2,
                                      ColorRole::secondary));
    card->addWidget(group);
    // The arguments are the target layout, the key of an entry, the function that builds a row and
    // the one that refreshes an existing row. Refreshing sets only the name and the detail, since
    // the number is the key.
    m_elements = std::make_unique<KeyedRows<AccessibilityElementSnapshot, int, QWidget>>(
        rows, [](const AccessibilityElementSnapshot &e) { return e.id; }, &elementRow,
        [](QWidget *row, const AccessibilityElementSnapshot &e) {
            row->findChild<ElidingLabel *>(u"elementName"_s)->setText(e.displayName());
            row->findChild<ElidingLabel *>(u"elementDetail"_s)->setText(elementDetail(e));
        });
    // Rows are synced before the group is shown, so it does not appear with rows from an earlier
    // inspection. Testing the full list gives the same answer as testing the capped one, because
    // the cap is above zero.
    m_bind.on({F::visibleElements}, [this, group] {
        m_elements->sync(firstOf(m_model.visibleElements(), kShownElements));
        setVisibleIfChanged(group, !m_model.visibleElements().isEmpty());
    });
}

// Has a draft field with its button and a short list of saved memories, each with its own delete
// button.
void SafetyTabView::buildMemoryCard(ScreenFrame *frame)
{
    auto *card = new SettingsCard;
    card->setObjectName(u"memoryCard"_s);
    card->body()->setSpacing(10);
    frame->addWidget(card);
    card->addWidget(styledText(u"Memory"_s, TextStyle::headline));
    card->addWidget(styledText(u"Tavro remembers only what you explicitly save here or say with 'remember'."_s,
                               TextStyle::caption, ColorRole::secondary));

    auto *entry = new QHBoxLayout;
    auto *field = new QLineEdit;
    field->setObjectName(u"memoryField"_s);
    field->setAccessibleName(u"New memory"_s);
    field->setPlaceholderText(u"Example: I prefer short, direct answers"_s);
    StyledButton *remember = safetyButton(u"Remember"_s, {}, u"rememberButton"_s);
    entry->addWidget(field, 1);
    entry->addWidget(remember);
    card->body()->addLayout(entry);
    // The draft is held by the model: the first function reads it and the second writes what was
    // typed. That is why the "Remember" click passes no text to rememberDraft.
    m_bind.textField(field, F::memoryDraft, [this] { return m_model.memoryDraft(); },
                     [this](const QString &t) { m_model.setMemoryDraft(t); });
    // A draft of only spaces counts as empty and leaves the button disabled; "  tea" enables it.
    m_bind.enabled(remember, {F::memoryDraft}, [this] { return !text::trimmed(m_model.memoryDraft()).isEmpty(); });
    connect(remember, &QAbstractButton::clicked, this, [this] { m_model.rememberDraft(); });

    auto *rows = new QVBoxLayout;
    rows->setSpacing(10);
    card->body()->addLayout(rows);
    auto makeRow = [this](const UserMemoryEntry &memory) {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        ElidingLabel *text = styledText(memory.text, TextStyle::caption, ColorRole::primary, 1);
        text->setObjectName(u"memoryText"_s);
        layout->addWidget(text, 1);
        auto *remove = new StyledButton({}, u"xmark.circle"_s, ButtonStyle::plain);
        remove->setObjectName(u"deleteMemory"_s);
        remove->setRole(ButtonRole::destructive);
        remove->setHelp(u"Delete memory"_s);
        layout->addWidget(remove);
        // The button keeps the id and not the entry, since the text of an entry can be refreshed
        // while its row lives on. The click looks up the current entry by that id and does nothing
        // if it is gone. Returning right after the deletion matters, because the loop must not go
        // on over a list that may just have changed.
        connect(remove, &QAbstractButton::clicked, this, [this, id = memory.id] {
            for (const UserMemoryEntry &m : m_model.memories()) {
                if (m.id == id) {
                    m_model.deleteMemory(m);
                    return;
                }
            }
        });
        return row;
    };
    // Only the text is refreshed; the delete button stays right because a row is matched by the
    // same id that the button captured.
    m_memoryRows = std::make_unique<KeyedRows<UserMemoryEntry, QUuid, QWidget>>(
        rows, [](const UserMemoryEntry &m) { return m.id; }, makeRow,
        [](QWidget *row, const UserMemoryEntry &m) { row->findChild<ElidingLabel *>(u"memoryText"_s)->setText(m.text); });
    m_bind.on({F::memories}, [this] { m_memoryRows->sync(firstOf(m_model.memories(), kShownMemories)); });
}

void SafetyTabView::buildLogsCard(ScreenFrame *frame)
{
    auto *card = new SettingsCard;
    card->setObjectName(u"logsCard"_s);
    card->body()->setSpacing(10);
    frame->addWidget(card);

    auto *header = new QHBoxLayout;
    header->addWidget(styledText(u"Permissions and logs"_s, TextStyle::headline), 1);
    StyledButton *accessibility = safetyButton(u"Accessibility"_s, u"gearshape.fill"_s, u"logsAccessibility"_s);
    header->addWidget(accessibility);
    card->body()->addLayout(header);
    // Runs the same request as "Grant Permission" in the computer control card.
    connect(accessibility, &QAbstractButton::clicked, this,
            [this] { PermissionDoctorCard::requestAccessibility(m_model); });

    ElidingLabel *message = styledText({}, TextStyle::caption, ColorRole::secondary);
    message->setObjectName(u"permissionMessage"_s);
    card->addWidget(message);
    m_bind.text(message, F::permissionMessage, [this] { return m_model.permissionMessage(); });

    auto *actions = new QHBoxLayout;
    ElidingLabel *count = styledText({}, TextStyle::caption, ColorRole::secondary, 1);
    count->setObjectName(u"logCount"_s);
    actions->addWidget(count, 1);
    StyledButton *exportButton = safetyButton(u"Export Report"_s, u"square.and.arrow.down"_s, u"exportReport"_s);
    StyledButton *deleteButton = safetyButton(u"Delete Logs & Memory"_s, u"trash"_s, u"deleteLogsAndMemory"_s);
    deleteButton->setRole(ButtonRole::destructive);
    actions->addWidget(exportButton);
    actions->addWidget(deleteButton);
    card->body()->addLayout(actions);
    // Neither handler updates the card itself. The export reports back through
    // diagnosticsExportStatus, and a deletion shows up through the bindings on memories and logs.
    connect(exportButton, &QAbstractButton::clicked, this, [this] { m_model.exportDiagnosticsReport(); });
    connect(deleteButton, &QAbstractButton::clicked, this, [this] { m_model.deleteMemoryAndLogs(); });

    ElidingLabel *exportStatus = styledText({}, TextStyle::caption2, ColorRole::secondary);
    exportStatus->setObjectName(u"exportStatus"_s);
    card->addWidget(exportStatus);
    m_bind.text(exportStatus, F::diagnosticsExportStatus, [this] { return m_model.diagnosticsExportStatus(); });

    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"logLines"_s);
    nameScrollArea(scroll, u"Recent log entries"_s);
    // The bar always takes its space, so the width left for the text, and with it the wrapping,
    // does not shift once the lines outgrow the area. No horizontal bar is needed because the
    // lines wrap.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list follow the width of the viewport, which the wrapped lines need; past the
    // maximum height set next, the content scrolls.
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(150);
    auto *list = new QWidget;
    auto *lines = new QVBoxLayout(list);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    // Takes up the spare height when there are few lines, so that they are not spread over the
    // whole area.
    lines->addStretch(1);
    scroll->setWidget(list);
    // The lines sit on the card itself.
    scroll->viewport()->setAutoFillBackground(false);
    // This has to come after setWidget, because QScrollArea turns automatic background filling on
    // for the widget it is given.
    list->setAutoFillBackground(false);
    card->addWidget(scroll);
    // Here the row is the label itself, so the update sets its text directly and needs no lookup
    // by object name. Wrapping and mouse selection let a long entry be read in full and copied.
    m_logLines = std::make_unique<KeyedRows<LocalLogEntry, QUuid, QLabel>>(
        lines, [](const LocalLogEntry &e) { return e.id; },
        [](const LocalLogEntry &e) {
            QLabel *line = plainTextLabel(logLine(e));
            line->setFont(textFont(TextStyle::caption2));
            line->setForegroundRole(QPalette::PlaceholderText);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            line->setWordWrap(true);
            return line;
        },
        [](QLabel *line, const LocalLogEntry &e) { line->setText(logLine(e)); });
    // The label counts all entries the model holds while the list is capped: with 200 logs it says
    // "200 recent log entries" above 80 lines.
    m_bind.on({F::logs}, [this, count] {
        count->setText(QString::number(m_model.logs().size()) + u" recent log entries"_s);
        m_logLines->sync(firstOf(m_model.logs(), kShownLogLines));
    });
}

} // namespace tavro
