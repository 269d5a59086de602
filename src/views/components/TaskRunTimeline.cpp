/*
 * Shows the steps of a running task as a panel that follows the AppModel through bindings. The
 * constructor builds the header and an empty step layout, then gives the upkeep of the rows to a
 * KeyedRows object that matches steps to rows by id. When the model's steps change, the binding
 * syncs the rows first and then shows or hides the panel. A row takes its symbol and colour from
 * the step's state through two static switches, and setStep applies them both for a new row and
 * for a later update.
 */
#include "views/components/TaskRunTimeline.h"

#include "AppModel.h"
#include "views/components/ElidingLabel.h"
#include "views/components/ModelBinder.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

// The label is made without a parent. The layout it is added to gives it one, so a caller has to
// place it in a layout to have it owned.
ElidingLabel *label(TextStyle style, std::optional<QFont::Weight> weight, ViewColor color, int lines)
{
    auto *label = new ElidingLabel;
    label->setTextStyle(style, weight);
    label->setTextColor(color);
    label->setMaximumLines(lines);
    return label;
}

} // namespace

// The switch has no default label, so a compiler can point out a state added to the enum but not
// handled here. A value outside the enum falls through to the pending circle.
QString TaskRunStepRow::symbol(TaskRunStep::State state)
{
    switch (state) {
    case TaskRunStep::State::pending:
        return u"circle"_s;
    case TaskRunStep::State::running:
        return u"circle.dotted"_s;
    case TaskRunStep::State::completed:
        return u"checkmark.circle.fill"_s;
    case TaskRunStep::State::blocked:
        return u"pause.circle.fill"_s;
    case TaskRunStep::State::failed:
        return u"xmark.circle.fill"_s;
    }
    return u"circle"_s;
}

// Has to cover the same states as symbol(), since setStep pairs the two results: a blocked step
// gets "pause.circle.fill" in orange. Pending uses a role, so it follows the palette, while the
// other states have fixed colours.
ViewColor TaskRunStepRow::color(TaskRunStep::State state)
{
    switch (state) {
    case TaskRunStep::State::pending:
        return ColorRole::secondary;
    case TaskRunStep::State::running:
        return NamedColor::blue;
    case TaskRunStep::State::completed:
        return NamedColor::green;
    case TaskRunStep::State::blocked:
        return NamedColor::orange;
    case TaskRunStep::State::failed:
        return NamedColor::red;
    }
    return ColorRole::secondary;
}

TaskRunStepRow::TaskRunStepRow(const TaskRunStep &step, QWidget *parent)
    : QWidget(parent), m_symbol(new SymbolView), m_title(label(TextStyle::caption, std::nullopt, ColorRole::primary, 2)),
      m_detail(label(TextStyle::caption2, std::nullopt, ColorRole::secondary, 1))
{
    const QFont caption = textFont(TextStyle::caption, QFont::DemiBold);
    m_symbol->setPointSize(textStyleMetrics(TextStyle::caption).size);
    m_symbol->setWeight(QFont::DemiBold);
    // The same 16-wide frame in each row keeps the titles aligned whatever the symbol. Its height
    // is one line of demi-bold caption text, so with the top alignment below the symbol stays
    // beside the first line of a title that wraps to two.
    m_symbol->setFrame(QSize(16, QFontMetrics(caption).height()));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    // Filling the row through setStep keeps creation and update on one path. It needs the symbol
    // and both labels, which the initialiser list has already made.
    setStep(step);
}

void TaskRunStepRow::setStep(const TaskRunStep &step)
{
    m_symbol->setSymbol(symbol(step.state));
    m_symbol->setColor(color(step.state));
    setTextIfChanged(m_title, step.title);
    setTextIfChanged(m_detail, step.detail);
}

TaskRunTimeline::TaskRunTimeline(AppModel &model, QWidget *parent)
    : RoundedPanel(ViewColor(ColorRole::controlBackground).opacity(0.78), 10, parent), m_model(model),
      m_title(label(TextStyle::caption, QFont::DemiBold, ColorRole::primary, 1)),
      m_status(label(TextStyle::caption2, QFont::DemiBold, ColorRole::secondary, 1)), m_steps(new QVBoxLayout)
{
    setObjectName(u"taskRunTimeline"_s);
    setOutline(ViewColor(ColorRole::primary).opacity(0.06), 1);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *glyph = new SymbolView(u"point.topleft.down.curvedto.point.bottomright.up"_s,
                                 textStyleMetrics(TextStyle::body).size, ColorRole::accent);
    header->addWidget(glyph, 0, Qt::AlignVCenter);
    header->addWidget(m_title, 1, Qt::AlignVCenter);
    // The fixed policy holds the status at its hinted width. The title has the stretch of 1, so it
    // takes the remaining width and is the one to give way when the panel is narrow.
    m_status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    header->addWidget(m_status, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    m_steps->setSpacing(7);
    stack->addLayout(m_steps);
    // The id is the key because it outlasts a change of state: a step going from running to
    // completed still belongs to its row, which the last callback updates through setStep. The
    // bindings below use m_rows, so it has to exist before they are made.
    m_rows = std::make_unique<KeyedRows<TaskRunStep, QUuid, TaskRunStepRow>>(
        m_steps, [](const TaskRunStep &step) { return step.id; },
        [this](const TaskRunStep &step) { return new TaskRunStepRow(step, this); },
        [](TaskRunStepRow *row, const TaskRunStep &step) { row->setStep(step); });

    // Hidden before anything is bound, so the taskRunSteps handler alone decides when the panel
    // appears.
    hide();
    using F = AppModel::Field;
    ModelBinder<AppModel> bind(&m_model, this);
    bind.text(m_title, F::activeTaskTitle, [this] { return m_model.activeTaskTitle().value_or(u"Task progress"_s); });
    bind.text(m_status, F::status, [this] { return toText(m_model.status()); });
    // The rows are synced before the visibility changes, so the panel does not appear with rows of
    // an earlier list.
    bind.on({F::taskRunSteps}, [this] {
        m_rows->sync(m_model.taskRunSteps());
        setVisibleIfChanged(this, !m_model.taskRunSteps().isEmpty());
    });
}

TaskRunTimeline::~TaskRunTimeline() = default;

} // namespace tavro
