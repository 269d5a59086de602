/*
 * Lists routines as numbered rows under a status line and passes button presses on to the
 * AppModel. Data comes in through the card's bindings: a change of the routines field syncs the
 * keyed rows, which builds or updates row widgets, and then renumbers them. Presses go out from a
 * row or the Show button straight to the model and leave the labels alone; those change when a
 * binding runs.
 */
#include "views/tabs/agents/AgentsRoutinesCard.h"

#include "AppModel.h"
#include "views/tabs/CardParts.h"
#include "views/components/ElidingLabel.h"
#include "views/components/ModelBinder.h"
#include "views/components/RoundedPanel.h"
#include "views/components/StyledButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

// Used for width and height alike, so with its capsule ends the badge panel is a circle.
constexpr int kBadgeSide = 22;

} // namespace

// The badge label is a child of m_badgePanel, so the panel has to be created first. m_routine
// holds a default value until setRoutine fills it at the end, which is early enough because no
// click arrives before the constructor returns.
AgentsRoutineRow::AgentsRoutineRow(AppModel &model, const AgentRoutine &routine, QWidget *parent)
    : QWidget(parent), m_model(model),
      m_badgePanel(new RoundedPanel(ViewColor(ColorRole::windowBackground).opacity(0.85), 0, this)),
      m_badge(agents::label(TextStyle::caption, QFont::Bold, ColorRole::secondary, 1, m_badgePanel)),
      m_title(agents::label(TextStyle::caption, QFont::DemiBold, ColorRole::primary, 0, this)),
      m_prompt(agents::label(TextStyle::caption2, std::nullopt, ColorRole::secondary, 2, this)),
      m_schedule(agents::label(TextStyle::caption2, QFont::DemiBold, ColorRole::secondary, 0, this)),
      m_pins(agents::label(TextStyle::caption2, std::nullopt, ColorRole::secondary, 1, this)),
      m_run(agents::symbolButton(u"play.fill"_s, this)), m_switch(agents::symbolButton(u"bell"_s, this))
{
    m_badgePanel->setCapsule(true);
    m_badgePanel->setFixedSize(kBadgeSide, kBadgeSide);
    m_badge->setAlignment(Qt::AlignHCenter);
    auto *badgeLayout = new QVBoxLayout(m_badgePanel);
    // Qt's default layout margins would use up much of the 22 pixel panel and squeeze the number.
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(m_badge, 0, Qt::AlignCenter);

    m_run->setObjectName(u"runRoutineButton"_s);
    m_run->setHelp(u"Run routine"_s);
    m_switch->setObjectName(u"toggleRoutineButton"_s);

    auto *texts = agents::stack(3);
    texts->addWidget(m_title);
    texts->addWidget(m_prompt);
    texts->addWidget(m_schedule);
    texts->addWidget(m_pins);

    auto *row = agents::row(10);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(m_badgePanel, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addWidget(m_run, 0, Qt::AlignTop);
    row->addWidget(m_switch, 0, Qt::AlignTop);
    setLayout(row);

    // The row acts on the routine it shows now, so a press after an update passes the
    // updated value.
    connect(m_run, &QAbstractButton::clicked, this, [this] { m_model.runRoutine(m_routine, true); });
    connect(m_switch, &QAbstractButton::clicked, this, [this] { m_model.toggleRoutine(m_routine); });

    setRoutine(routine);
}

// Serves the first fill and later updates alike, so whatever depends on the routine is set here.
// The switch button shows the present state in its symbol, but its help names what a press will
// do.
void AgentsRoutineRow::setRoutine(const AgentRoutine &routine)
{
    m_routine = routine;
    setTextIfChanged(m_title, routine.title);
    setTextIfChanged(m_prompt, routine.prompt);
    setTextIfChanged(m_schedule, toText(routine.schedule) + agents::bullet() + routine.statusText());
    m_schedule->setTextColor(routine.isEnabled ? ViewColor(NamedColor::green) : ViewColor(ColorRole::secondary));
    setTextIfChanged(m_pins, routine.pinnedProviderName + agents::bullet() + routine.pinnedModelName +
                                 agents::bullet() + routine.toolset);
    m_switch->setSymbol(routine.isEnabled ? u"bell.fill"_s : u"bell"_s);
    m_switch->setHelp(routine.isEnabled ? u"Turn off routine"_s : u"Enable routine"_s);
}

// The position is not part of the routine, so setRoutine leaves the badge alone and the card has
// to call this after a sync.
void AgentsRoutineRow::setPosition(int position) { setTextIfChanged(m_badge, QString::number(position)); }

AgentsRoutinesCard::AgentsRoutinesCard(AppModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_stack(agents::stack(12)),
      m_status(agents::label(TextStyle::caption, std::nullopt, ColorRole::secondary, 0, this)),
      m_show(new StyledButton(u"Show"_s, u"list.bullet"_s, ButtonStyle::automatic, this)),
      m_rows(
          m_stack, [](const AgentRoutine &r) { return r.id; },
          [this](const AgentRoutine &r) { return new AgentsRoutineRow(m_model, r, this); },
          [](AgentsRoutineRow *row, const AgentRoutine &r) { row->setRoutine(r); }, 1)
{
    m_status->setObjectName(u"routineStatus"_s);
    m_show->setObjectName(u"showRoutinesButton"_s);
    auto *statusRow = agents::row();
    statusRow->addWidget(m_status, 1, Qt::AlignVCenter);
    statusRow->addWidget(m_show, 0, Qt::AlignVCenter);
    // The status row takes index 0 of the stack and the rows start at 1, so it has to be in place
    // before the first sync.
    m_stack->addLayout(statusRow);
    setLayout(m_stack);

    connect(m_show, &QAbstractButton::clicked, this, [this] { m_model.submitUserText(u"List routines."_s, {}); });

    ModelBinder<AppModel> bind(&m_model, this);
    bind.text(m_status, AppModel::Field::routineStatus, [this] { return m_model.routineStatus(); });
    bind.on({AppModel::Field::routines}, [this] {
        // Numbering comes second because a sync can add, drop or move rows, and the badges follow
        // the resulting key order.
        m_rows.sync(m_model.routines());
        numberRows();
    });
}

// A row keeps its widget while the list reorders, so the numbers follow the positions.
void AgentsRoutinesCard::numberRows()
{
    const QList<QUuid> keys = m_rows.keys();
    for (int i = 0; i < keys.size(); ++i) {
        // Keys A, B, C get 1, 2, 3; once A is gone, B and C get 1 and 2. A key without a row is
        // passed over.
        if (AgentsRoutineRow *row = m_rows.row(keys[i]))
            row->setPosition(i + 1);
    }
}

} // namespace tavro
