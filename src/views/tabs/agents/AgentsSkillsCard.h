#pragma once

#include "models/SkillMatch.h"
#include "models/TavroSkill.h"
#include "views/components/KeyedGrid.h"
#include "views/components/InnerTile.h"

#include <QWidget>

class QHBoxLayout;

namespace tavro {

class AppModel;
class ElidingLabel;
class HistoryPill;

// One built-in skill: name and category, summary, the tools it needs.
class AgentsSkillTile : public InnerTile {
    Q_OBJECT
public:
    explicit AgentsSkillTile(const TavroSkill &skill, QWidget *parent = nullptr);

    void setSkill(const TavroSkill &skill);

    ElidingLabel *nameLabel() const { return m_name; }
    ElidingLabel *categoryLabel() const { return m_category; }
    ElidingLabel *summaryLabel() const { return m_summary; }
    ElidingLabel *toolsLabel() const { return m_tools; }

private:
    ElidingLabel *m_name;
    ElidingLabel *m_category;
    ElidingLabel *m_summary;
    ElidingLabel *m_tools;
};

// The Skills card's content: the skill grid and, once a request matched skills, the best
// four of them as pills.
class AgentsSkillsCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxMatchPills = 4;

    explicit AgentsSkillsCard(AppModel &model, QWidget *parent = nullptr);

    int tileCount() const { return m_tiles.count(); }
    AgentsSkillTile *tile(int index) const { return m_tiles.tile(index); }
    QWidget *matchedSection() const { return m_matched; }
    // The pills shown now, in order.
    QList<HistoryPill *> matchPills() const;

private:
    void showMatches();

    AppModel &m_model;
    QWidget *m_grid;
    KeyedGrid<TavroSkill, QString, AgentsSkillTile> m_tiles;
    QWidget *m_matched;
    QHBoxLayout *m_pillRow;
    QList<HistoryPill *> m_pills;
};

} // namespace tavro
