/*
 * Builds the cards and rows of the inspector column and fills them with task data. The two task
 * cards lay out their fixed parts in the constructor and end it with setTask, so the first fill
 * and later updates take one path. The confirmation card sends its button clicks to the model,
 * while the timeline listens to the model and hands the leading steps to a set of rows keyed by
 * step id. Many labels are made without a parent and get one when they join a card's layout, so a
 * label that is left out of a layout has no owner.
 */
#include "views/inspector/InspectorCards.h"

#include "views/components/ElidingLabel.h"
#include "views/components/IconLabel.h"
#include "views/components/RiskPill.h"
#include "views/components/SettingsControls.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

using F = AppModel::Field;

// Giving `card` to the constructor installs the layout on it. A widget holds one layout, so call
// this once for a card that has none yet.
QVBoxLayout *cardColumn(QWidget *card, int spacing)
{
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// The returned row has no parent: the caller must add it to a layout or set it on a widget, which
// then also becomes the parent of the widgets in it. The names have stretch 1 and `trailing` has
// 0, so spare width goes to the text.
QHBoxLayout *headingRow(QWidget *heading, QWidget *below, int spacing, QWidget *trailing,
                        Qt::Alignment trailingAlignment)
{
    auto *names = new QVBoxLayout;
    names->setSpacing(spacing);
    names->addWidget(heading);
    if (below)
        names->addWidget(below);
    auto *row = new QHBoxLayout;
    row->addLayout(names, 1);
    row->addWidget(trailing, 0, trailingAlignment);
    return row;
}

// The body is created on `this` and so is already the panel's layout. Subclasses and callers add
// to it and must not install another.
QuietPanel::QuietPanel(QWidget *parent)
    : RoundedPanel(ViewColor(ColorRole::controlBackground).opacity(0.68), 10, parent), m_body(new QVBoxLayout(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_body->setContentsMargins(12, 12, 12, 12);
    setShadow(ViewColor(NamedColor::black).opacity(0.035), 8, QPointF(0, 3));
}

SuggestedActionButton::SuggestedActionButton(const QString &title, const QString &icon, std::function<void()> action,
                                             QWidget *parent)
    : StyledButton(title, icon, ButtonStyle::plain, parent)
{
    setTextStyle(TextStyle::caption, QFont::DemiBold);
    setFillsWidth(true);
    setLabelPadding(QMargins(10, 8, 10, 8));
    setLabelBackground(ViewColor(ColorRole::controlBackground).opacity(0.74), 8);
    // The action moves into the connection and lives as long as the button, so whatever it
    // captures must live that long too. It must not be empty, since calling an empty std::function
    // throws.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

InspectorConfirmationCard::InspectorConfirmationCard(AppModel &model, const AgentTask &task, QWidget *parent)
    : QuietPanel(parent)
    , m_explanation(styledText({}, TextStyle::caption, ColorRole::secondary, 4))
    , m_cancel(new StyledButton(u"Cancel"_s, {}, ButtonStyle::bordered))
    , m_confirm(new StyledButton(u"Confirm"_s, {}, ButtonStyle::borderedProminent))
{
    setObjectName(u"inspectorConfirmation"_s);
    setOutline(ViewColor(NamedColor::orange).opacity(0.24), 1);
    body()->setSpacing(10);
    auto *title = new IconLabel(u"hand.raised.fill"_s, u"Confirmation needed"_s, TextStyle::headline);
    title->setColor(NamedColor::orange);
    body()->addWidget(title);
    body()->addWidget(m_explanation);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(m_confirm, 0, Qt::AlignVCenter);
    body()->addLayout(buttons);
    // The handlers name no task: a click acts on whatever the model holds as pending, not on the
    // task last given to setTask, so the card has to be kept in step with the model. The raw
    // pointer needs a model that outlives the card.
    AppModel *m = &model;
    connect(m_cancel, &QAbstractButton::clicked, this, [m] { m->cancelPendingTask(); });
    connect(m_confirm, &QAbstractButton::clicked, this, [m] { m->confirmPendingTask(); });
    setTask(task);
}

// The title and the buttons are the same for each task, so the explanation is all that changes.
void InspectorConfirmationCard::setTask(const AgentTask &task) { m_explanation->setText(task.explanation); }

namespace {

// One number serves as width and height, which is what turns the capsule into a circle.
constexpr int kStepNumberSide = 17;

// A step's 1-based place, white on an accent circle; `number` gets the text.
RoundedPanel *stepNumberBadge(ElidingLabel *&number)
{
    auto *badge = new RoundedPanel(ColorRole::accent, 0);
    badge->setCapsule(true);
    badge->setFixedSize(kStepNumberSide, kStepNumberSide);
    number = styledText({}, TextStyle::caption2, NamedColor::white, 1, QFont::Bold);
    // Centres the digit across the label, which fills the badge's width. The layout's AlignVCenter
    // below does the other direction, so both are needed.
    number->setAlignment(Qt::AlignHCenter);
    auto *layout = new QVBoxLayout(badge);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(number, 0, Qt::AlignVCenter);
    return badge;
}

} // namespace

// No step rows are made here: m_lines starts empty and the closing setTask creates the first ones.
InspectorPlanCard::InspectorPlanCard(const AgentTask &task, QWidget *parent)
    : QWidget(parent)
    , m_expected(styledText({}, TextStyle::caption, ColorRole::secondary, 3))
    , m_risk(new RiskPill)
    , m_steps(new QVBoxLayout)
    , m_lock(new IconLabel(u"lock.shield.fill"_s, u"Will ask before the final action"_s, TextStyle::caption,
                           QFont::DemiBold))
{
    setObjectName(u"inspectorPlan"_s);
    QVBoxLayout *column = cardColumn(this, 12);

    column->addLayout(headingRow(styledText(u"Task"_s, TextStyle::headline), m_expected, 3, m_risk, Qt::AlignTop));

    m_steps->setSpacing(7);
    // This caption is the first item of m_steps, so a step's index in the layout is one more than
    // its index in m_lines.
    m_steps->addWidget(styledText(u"Plan"_s, TextStyle::caption, ColorRole::secondary, 0, QFont::DemiBold));
    column->addLayout(m_steps);

    m_lock->setColor(NamedColor::orange);
    column->addWidget(m_lock);
    setTask(task);
}

// Steps are told apart by their place, so equal texts each get their row.
void InspectorPlanCard::setTask(const AgentTask &task)
{
    m_expected->setText(task.expectedResult);
    m_risk->setLevel(task.riskLevel);
    m_lock->setVisible(task.requiresConfirmation);

    // With six steps four rows are shown. With none, every row goes and the "Plan" caption stays.
    const qsizetype shown = std::min<qsizetype>(task.steps.size(), kShownSteps);
    // Rows leave from the end: going from four steps to two deletes the fourth row, then the
    // third. Deleting a row also deletes its labels and takes it out of the layout, so the
    // StepLine must leave the list in the same step or its pointers would dangle.
    while (m_lines.size() > shown)
        delete m_lines.takeLast().row;
    while (m_lines.size() < shown) {
        auto *row = new QWidget(this);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        ElidingLabel *number = nullptr;
        ElidingLabel *text = styledText({}, TextStyle::caption, ColorRole::primary, 2);
        // The call sets `number`, so it has to come before the append that stores the pointer.
        layout->addWidget(stepNumberBadge(number), 0, Qt::AlignTop);
        layout->addWidget(text, 1, Qt::AlignTop);
        m_steps->addWidget(row);
        m_lines.append({row, number, text});
    }
    // Kept rows still hold the texts of the previous task, so old and new rows alike are written
    // here. Index 0 reads "1".
    for (qsizetype i = 0; i < shown; ++i) {
        m_lines[i].number->setText(QString::number(i + 1));
        m_lines[i].text->setText(task.steps[i]);
    }
}

// Reads the labels and not a task, so the result is what the card was last told to show, for
// example "1" with the first step's text.
QList<std::pair<QString, QString>> InspectorPlanCard::shownSteps() const
{
    QList<std::pair<QString, QString>> shown;
    for (const StepLine &line : m_lines)
        shown.append({line.number->text(), line.text->text()});
    return shown;
}

InspectorTimelineRow::InspectorTimelineRow(const TaskRunStep &step, QWidget *parent)
    : SymbolTextRow(12, 15, 2, parent)
{
    setStep(step);
}

void InspectorTimelineRow::setStep(const TaskRunStep &step) { setContent(look(step.state), step.title, step.detail); }

// Pending leaves the switch for the shared return, which also catches a value outside the
// enumerators. Without a default label, a compiler that checks enum switches can point out a state
// added later.
SymbolLook InspectorTimelineRow::look(TaskRunStep::State state)
{
    using State = TaskRunStep::State;
    switch (state) {
    case State::pending:
        break;
    case State::running:
        return {u"arrow.triangle.2.circlepath"_s, NamedColor::blue};
    case State::completed:
        return {u"checkmark.circle.fill"_s, NamedColor::green};
    case State::blocked:
        return {u"hand.raised.fill"_s, NamedColor::orange};
    case State::failed:
        return {u"xmark.circle.fill"_s, NamedColor::red};
    }
    return {u"circle"_s, ColorRole::secondary};
}

InspectorTimeline::InspectorTimeline(AppModel &model, QWidget *parent)
    : QWidget(parent), m_bind(&model, this),
      m_empty(styledText(u"No active task yet."_s, TextStyle::caption, ColorRole::secondary))
{
    setObjectName(u"inspectorTimeline"_s);
    QVBoxLayout *column = cardColumn(this, 10);
    column->addWidget(styledText(u"Action timeline"_s, TextStyle::headline));
    column->addWidget(m_empty);
    // The step's id is the key, so a step whose state or detail changes keeps its identity. The
    // closing 2 equals the number of items already in the column, the heading and the empty line;
    // the setup checklist passes 1 after its single heading. The rows must exist before the
    // binding below, whose handler uses them.
    m_rows = std::make_unique<KeyedRows<TaskRunStep, QUuid, InspectorTimelineRow>>(
        column, [](const TaskRunStep &step) { return step.id; },
        [this](const TaskRunStep &step) { return new InspectorTimelineRow(step, this); },
        [](InspectorTimelineRow *row, const TaskRunStep &step) { row->setStep(step); }, 2);

    AppModel *m = &model;
    m_bind.on({F::taskRunSteps}, [this, m] {
        const QList<TaskRunStep> &steps = m->taskRunSteps();
        m_empty->setVisible(steps.isEmpty());
        // first(n) requires n to be within the list, hence the minimum: seven steps give five
        // rows, three give three, and an empty list gives none while the empty line shows.
        m_rows->sync(steps.first(std::min<qsizetype>(steps.size(), kShownSteps)));
    });
}

} // namespace tavro
