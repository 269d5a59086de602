/*
 * Shows the launch readiness summary of the AppModel as a score, a bar and a grid of tiles, with a
 * diagnostics export between the bar and the grid. The constructor builds the fixed parts and
 * registers showSummary for readiness changes; showSummary then pulls a new summary and passes it
 * to every part that depends on it. The export status has its own binding, so it changes without a
 * new summary.
 */
#include "views/tabs/settings/LaunchReadinessDetailCard.h"

#include "views/components/AdaptiveGridLayout.h"
#include "views/components/ElidingLabel.h"
#include "views/tabs/settings/LaunchReadinessRow.h"
#include "views/components/LaunchReadinessScore.h"
#include "views/components/SectionHeader.h"
#include "views/components/SettingsControls.h"
#include "views/components/StyledButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tavro {

using namespace Qt::Literals::StringLiterals;
using F = AppModel::Field;

// The widgets are created without a parent in the initializer list and get one when the layouts
// take them in.
LaunchReadinessDetailCard::LaunchReadinessDetailCard(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_bind(&model, this)
    , m_header(new SectionHeader(u"Launch Readiness"_s, {}))
    , m_score(styledText({}, TextStyle::largeTitle, ColorRole::primary, 1, QFont::Bold))
    , m_title(styledText({}, TextStyle::caption, ColorRole::secondary, 1, QFont::DemiBold))
    , m_bar(new ScoreBar)
    , m_export(new StyledButton(u"Export Diagnostics"_s, u"square.and.arrow.down"_s, ButtonStyle::bordered))
    , m_exportStatus(styledText({}, TextStyle::caption2, ColorRole::secondary, 2))
    , m_grid(new AdaptiveGridLayout(kMinimumColumnWidth, std::nullopt, kGridSpacing, kGridSpacing))
{
    setObjectName(u"launchReadinessCard"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_score->setObjectName(u"launchReadinessScore"_s);
    m_export->setObjectName(u"readinessExportButton"_s);
    m_exportStatus->setObjectName(u"readinessExportStatus"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *scoreColumn = new QVBoxLayout;
    scoreColumn->setSpacing(2);
    // The label alignment places the text inside each label, and the layout alignment below places
    // the labels themselves at the trailing edge.
    m_score->setAlignment(Qt::AlignTrailing);
    m_title->setAlignment(Qt::AlignTrailing);
    scoreColumn->addWidget(m_score, 0, Qt::AlignTrailing);
    scoreColumn->addWidget(m_title, 0, Qt::AlignTrailing);
    auto *header = new QHBoxLayout;
    header->addWidget(m_header, 1, Qt::AlignVCenter);
    header->addLayout(scoreColumn);
    column->addLayout(header);

    column->addWidget(m_bar);

    auto *exportRow = new QHBoxLayout;
    exportRow->addWidget(m_export, 0, Qt::AlignVCenter);
    exportRow->addWidget(m_exportStatus, 1, Qt::AlignVCenter);
    column->addLayout(exportRow);
    connect(m_export, &QAbstractButton::clicked, this, [this] { m_model.exportDiagnosticsReport(); });
    m_bind.text(m_exportStatus, F::diagnosticsExportStatus, [this] { return m_model.diagnosticsExportStatus(); });

    m_grid->setGridAlignment(Qt::AlignHCenter);
    column->addLayout(m_grid);
    // Tiles are matched by item id, so a check that is still in the summary has its tile updated
    // through setItem.
    m_rows = std::make_unique<KeyedGrid<LaunchReadinessItem, QString, LaunchReadinessRow>>(
        m_grid, [](const LaunchReadinessItem &item) { return item.id; },
        [this](const LaunchReadinessItem &item) { return new LaunchReadinessRow(item, this); },
        [](LaunchReadinessRow *row, const LaunchReadinessItem &item) { row->setItem(item); });

    // Registered last because showSummary uses m_rows, which must exist before the first call.
    onLaunchReadinessChange(m_bind, [this] { showSummary(); });
}

// Takes the summary once, so score, headline, bar and tiles all come from the same result. A score
// of 80 gives the text "80%", a bar value of 80 and one color for both.
void LaunchReadinessDetailCard::showSummary()
{
    const LaunchReadinessSummary summary = m_model.launchReadiness();
    const ViewColor color = launchReadinessScoreColor(summary.score);
    m_header->setSubtitle(summary.detail);
    m_score->setText(QString::number(summary.score) + u"%"_s);
    m_score->setTextColor(color);
    m_title->setText(summary.title);
    m_bar->setValue(summary.score);
    m_bar->setTint(color);
    m_rows->sync(summary.items);
}

} // namespace tavro
