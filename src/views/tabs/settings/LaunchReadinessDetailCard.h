#pragma once

#include "AppModel.h"
#include "views/components/KeyedGrid.h"
#include "views/tabs/settings/LaunchReadinessRow.h"
#include "views/components/ModelBinder.h"

#include <QWidget>

#include <memory>

namespace tavro {

class AdaptiveGridLayout;
class ElidingLabel;
class ScoreBar;
class SectionHeader;
class StyledButton;

// The launch readiness card that opens the Settings tab: the explanation beside the score
// and its headline, a bar of the score, the diagnostics export with the status of the last
// one, and a tile per check. No background of its own; the summary is recomputed whenever
// a field the checks read changes.
class LaunchReadinessDetailCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumColumnWidth = 240;
    static constexpr int kGridSpacing = 10;

    explicit LaunchReadinessDetailCard(AppModel &model, QWidget *parent = nullptr);

    SectionHeader *header() const { return m_header; }
    ElidingLabel *scoreLabel() const { return m_score; }
    ElidingLabel *titleLabel() const { return m_title; }
    ScoreBar *bar() const { return m_bar; }
    StyledButton *exportButton() const { return m_export; }
    ElidingLabel *exportStatusLabel() const { return m_exportStatus; }
    AdaptiveGridLayout *grid() const { return m_grid; }
    int rowCount() const { return m_rows->count(); }
    LaunchReadinessRow *row(int index) const { return m_rows->tile(index); }

private:
    void showSummary();

    AppModel &m_model;
    ModelBinder<AppModel> m_bind;
    SectionHeader *m_header;
    ElidingLabel *m_score;
    ElidingLabel *m_title;
    ScoreBar *m_bar;
    StyledButton *m_export;
    ElidingLabel *m_exportStatus;
    AdaptiveGridLayout *m_grid;
    std::unique_ptr<KeyedGrid<LaunchReadinessItem, QString, LaunchReadinessRow>> m_rows;
};

} // namespace tavro
