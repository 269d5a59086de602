/*
 * Shows skills as a grid of tiles and, below a divider, the names of the best matches as pills.
 * Two bindings feed it separately: tavroSkills syncs the keyed tiles, skillMatches runs
 * showMatches. Tiles are paired with skills by id, whereas pills have no key and are reused by
 * index, so a pill may show a different skill after the next change.
 */
#include "views/tabs/agents/AgentsSkillsCard.h"

#include "AppModel.h"
#include "views/components/AdaptiveGridLayout.h"
#include "views/tabs/CardParts.h"
#include "views/components/ElidingLabel.h"
#include "views/components/HistoryPill.h"
#include "views/components/ModelBinder.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

AgentsSkillTile::AgentsSkillTile(const TavroSkill &skill, QWidget *parent)
    : InnerTile(0.55, parent), m_name(agents::label(TextStyle::caption, QFont::DemiBold, ColorRole::primary, 0, this)),
      m_category(agents::label(TextStyle::caption2, QFont::DemiBold, ColorRole::accent, 1, this)),
      m_summary(agents::label(TextStyle::caption2, std::nullopt, ColorRole::secondary, 2, this)),
      m_tools(agents::label(TextStyle::caption2, std::nullopt, ColorRole::secondary, 1, this))
{
    setMinimumHeight(96);
    // The fixed horizontal policy holds the category at its size hint, so the name takes the width
    // that is left.
    m_category->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    body()->setSpacing(7);
    auto *header = agents::row();
    header->addWidget(m_name, 1, Qt::AlignVCenter);
    header->addWidget(m_category, 0, Qt::AlignVCenter);
    body()->addLayout(header);
    body()->addWidget(m_summary);
    body()->addWidget(m_tools);
    body()->addStretch(1);
    setSkill(skill);
}

// Runs for a new tile and again when the grid updates one, so the name's minimum width is worked
// out afresh for each name. Tools a and b read "Tools: a, b"; an empty list leaves just the
// prefix.
void AgentsSkillTile::setSkill(const TavroSkill &skill)
{
    setTextIfChanged(m_name, skill.name);
    // The category keeps its width beside the name, which wraps between words, not inside one.
    m_name->setMinimumWidth(agents::widestWord(m_name->font(), skill.name));
    setTextIfChanged(m_category, toText(skill.category));
    setTextIfChanged(m_summary, skill.summary);
    setTextIfChanged(m_tools, u"Tools: "_s + skill.requiredTools.join(u", "_s));
}

AgentsSkillsCard::AgentsSkillsCard(AppModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_grid(new QWidget(this)),
      m_tiles(
          agents::tileGrid(m_grid), [](const TavroSkill &s) { return s.id; },
          [this](const TavroSkill &s) { return new AgentsSkillTile(s, m_grid); },
          [](AgentsSkillTile *tile, const TavroSkill &s) { tile->setSkill(s); }),
      m_matched(new QWidget(this)), m_pillRow(agents::row())
{
    auto *matched = agents::stack(12);
    matched->addWidget(agents::divider(m_matched));
    ElidingLabel *heading = agents::label(TextStyle::caption, QFont::DemiBold, ColorRole::primary, 0, m_matched);
    heading->setText(u"Matched for latest request"_s);
    matched->addWidget(heading);
    // The stretch stays last and takes the spare width, which keeps the pills together at the
    // leading edge.
    m_pillRow->addStretch(1);
    matched->addLayout(m_pillRow);
    m_matched->setLayout(matched);

    auto *stack = agents::stack(12);
    stack->addWidget(m_grid);
    stack->addWidget(m_matched);
    setLayout(stack);

    ModelBinder<AppModel> bind(&m_model, this);
    bind.on({AppModel::Field::tavroSkills}, [this] { m_tiles.sync(m_model.tavroSkills()); });
    bind.on({AppModel::Field::skillMatches}, [this] { showMatches(); });
}

QList<HistoryPill *> AgentsSkillsCard::matchPills() const
{
    QList<HistoryPill *> shown;
    for (HistoryPill *pill : m_pills) {
        // isHidden() asks for the pill's own state; isVisible() would also be false while the card
        // or its tab is not on screen.
        if (!pill->isHidden())
            shown.append(pill);
    }
    return shown;
}

// The list runs from the best score down, so the first four are the best.
void AgentsSkillsCard::showMatches()
{
    const QList<SkillMatch> &matches = m_model.skillMatches();
    const qsizetype shown = std::min<qsizetype>(matches.size(), kMaxMatchPills);
    // Pills are made on demand and kept. With 6 matches shown is 4 and four pills are created; if
    // 2 matches follow, none is added and the last two are hidden below.
    while (m_pills.size() < shown) {
        auto *pill = new HistoryPill(QString(), NamedColor::green, m_matched);
        // The index equals the number of pills so far, which is the place just before the trailing
        // stretch.
        m_pillRow->insertWidget(int(m_pills.size()), pill, 0, Qt::AlignVCenter);
        m_pills.append(pill);
    }
    for (qsizetype i = 0; i < m_pills.size(); ++i) {
        if (i < shown)
            m_pills[i]->setText(matches[i].skill.name);
        setVisibleIfChanged(m_pills[i], i < shown);
    }
    setVisibleIfChanged(m_matched, !matches.isEmpty());
}

} // namespace tavro
