/*
 * Presents the agent profiles as a grid, starts a swarm review and lists the runs that come of it.
 * The button turns the typed message into a request and submits it to the AppModel; nothing is
 * handed to the run list directly. Results return through the subagentRuns binding, which syncs
 * the run rows and shows or hides their section. Profile tiles are keyed by role and run rows by
 * the run's id, so two runs with the same role still get a row each.
 */
#include "views/tabs/agents/AgentsSwarmCard.h"

#include "AppModel.h"
#include "views/components/AdaptiveGridLayout.h"
#include "core/TextUtils.h"
#include "views/tabs/CardParts.h"
#include "views/components/ElidingLabel.h"
#include "views/components/IconLabel.h"
#include "views/components/ModelBinder.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

constexpr qreal kBodyPoints = 13;

} // namespace

QString swarmReviewRequest(const QString &typedMessage)
{
    // A message of "  login page " gives "Use agent swarm to review: login page". A message of
    // blanks trims to nothing and gets the fixed subject, so the request is never left without
    // one.
    const QString subject = text::trimmed(typedMessage);
    return u"Use agent swarm to review: "_s +
           (subject.isEmpty() ? u"make Tavro Agent smoother and more useful"_s : subject);
}

AgentsProfileTile::AgentsProfileTile(const SubagentProfile &profile, QWidget *parent)
    : InnerTile(0.55, parent), m_symbol(new SymbolView(QString(), kBodyPoints, ColorRole::accent, this)),
      m_title(agents::label(TextStyle::caption, QFont::DemiBold, ColorRole::primary, 0, this)),
      m_purpose(agents::label(TextStyle::caption2, std::nullopt, ColorRole::secondary, 2, this))
{
    setMinimumHeight(96);
    body()->setSpacing(5);
    body()->addWidget(m_symbol, 0, Qt::AlignLeading);
    body()->addWidget(m_title);
    body()->addWidget(m_purpose);
    // Takes the spare height when the tile is taller than its content, so symbol and texts stay at
    // the top.
    body()->addStretch(1);
    setProfile(profile);
}

void AgentsProfileTile::setProfile(const SubagentProfile &profile)
{
    // Run rows pick their symbol through systemImage too, so a role looks the same in the grid and
    // in the run list.
    m_symbol->setSymbol(systemImage(profile.id));
    setTextIfChanged(m_title, profile.title);
    setTextIfChanged(m_purpose, profile.purpose);
}

AgentsRunRow::AgentsRunRow(const SubagentRun &run, QWidget *parent)
    : QWidget(parent), m_symbol(new SymbolView(QString(), kBodyPoints, ColorRole::secondary, this)),
      m_headline(agents::label(TextStyle::caption, QFont::DemiBold, ColorRole::primary, 0, this)),
      m_summary(agents::label(TextStyle::caption2, std::nullopt, ColorRole::secondary, 3, this))
{
    // One width for the symbol column lets the texts of different rows start at the same place,
    // although the symbols differ by role.
    m_symbol->setFrame(QSize(18, m_symbol->sizeHint().height()));
    auto *texts = agents::stack(2);
    texts->addWidget(m_headline);
    texts->addWidget(m_summary);
    auto *row = agents::row(8);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    setLayout(row);
    setRun(run);
}

void AgentsRunRow::setRun(const SubagentRun &run)
{
    m_symbol->setSymbol(systemImage(run.role));
    m_symbol->setColor(stateColor(run.state));
    setTextIfChanged(m_headline, run.title + agents::bullet() + toText(run.state));
    setTextIfChanged(m_summary, run.summary);
}

ViewColor AgentsRunRow::stateColor(SubagentRun::State state)
{
    // There is no default case, so a compiler that checks enum switches can report a state added
    // without a colour.
    switch (state) {
    case SubagentRun::State::pending: return ColorRole::secondary;
    case SubagentRun::State::running: return NamedColor::blue;
    case SubagentRun::State::completed: return NamedColor::green;
    case SubagentRun::State::failed: return NamedColor::red;
    }
    // Reached only by a value that is none of the four states; without it the function would end
    // with no result.
    return ColorRole::secondary;
}

// The keyed containers take the grid, the runs section and its stack, so those members are
// initialised first. Run rows are children of m_runsSection, so hiding the section hides them
// along with the divider.
AgentsSwarmCard::AgentsSwarmCard(AppModel &model, QWidget *parent)
    : QWidget(parent), m_model(model),
      m_count(new IconLabel(u"person.3.sequence.fill"_s, QString(), TextStyle::caption, QFont::DemiBold, this)),
      m_grid(new QWidget(this)),
      m_profiles(
          agents::tileGrid(m_grid), [](const SubagentProfile &p) { return p.id; },
          [this](const SubagentProfile &p) { return new AgentsProfileTile(p, m_grid); },
          [](AgentsProfileTile *tile, const SubagentProfile &p) { tile->setProfile(p); }),
      m_run(new StyledButton(u"Run Swarm"_s, u"person.3.sequence.fill"_s, ButtonStyle::borderedProminent, this)),
      m_runsSection(new QWidget(this)), m_runsStack(agents::stack(12)),
      m_runs(
          m_runsStack, [](const SubagentRun &r) { return r.id; },
          [this](const SubagentRun &r) { return new AgentsRunRow(r, m_runsSection); },
          [](AgentsRunRow *row, const SubagentRun &r) { row->setRun(r); }, 1)
{
    m_count->setObjectName(u"swarmCount"_s);
    m_run->setObjectName(u"runSwarmButton"_s);

    ElidingLabel *squad = agents::label(TextStyle::caption2, std::nullopt, ColorRole::secondary, 0, this);
    squad->setText(u"Focused squad by default. Full swarm on request."_s);
    auto *header = agents::row();
    header->addWidget(m_count, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(squad, 0, Qt::AlignVCenter);

    ElidingLabel *provider = agents::label(TextStyle::caption2, std::nullopt, ColorRole::secondary, 0, this);
    provider->setText(u"Uses your selected AI provider."_s);
    auto *runRow = agents::row();
    runRow->addWidget(m_run, 0, Qt::AlignVCenter);
    runRow->addWidget(provider, 1, Qt::AlignVCenter);

    // The divider holds index 0 of the runs stack, which is why m_runs starts at 1.
    m_runsStack->addWidget(agents::divider(m_runsSection));
    m_runsSection->setLayout(m_runsStack);

    auto *stack = agents::stack(12);
    stack->addLayout(header);
    stack->addWidget(m_grid);
    stack->addLayout(runRow);
    stack->addWidget(m_runsSection);
    setLayout(stack);

    // The field keeps its text and the pending attachments stay: the review goes alone.
    connect(m_run, &QAbstractButton::clicked, this,
            [this] { m_model.submitUserText(swarmReviewRequest(m_model.typedMessage()), {}); });

    ModelBinder<AppModel> bind(&m_model, this);
    // The number is the size of the same list that fills the grid: 12 profiles read "12 agents
    // available".
    bind.text(m_count, AppModel::Field::subagentProfiles,
              [this] { return QString::number(m_model.subagentProfiles().size()) + u" agents available"_s; });
    bind.on({AppModel::Field::subagentProfiles}, [this] { m_profiles.sync(m_model.subagentProfiles()); });
    bind.on({AppModel::Field::subagentRuns}, [this] {
        m_runs.sync(m_model.subagentRuns());
        // With no runs the whole section goes, as the divider would otherwise stand alone under
        // the button.
        setVisibleIfChanged(m_runsSection, !m_model.subagentRuns().isEmpty());
    });
}

} // namespace tavro
