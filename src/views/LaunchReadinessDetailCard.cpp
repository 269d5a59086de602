/*
 * Builds a settings card that shows a launch readiness summary from the model and offers a
 * diagnostics export. The constructor lays out fixed labels and an empty list for checks, then
 * binds model changes to showSummary(), which reads a fresh summary and fits the labels and rows
 * to it. Export status has its own binding, so its text doesn't pass through showSummary().
 */
#include "views/LaunchReadinessDetailCard.h"

#include "views/ElidingLabel.h"
#include "views/HealthRow.h"
#include "views/LaunchReadinessScore.h"
#include "views/SettingsControls.h"
#include "views/StyledButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tavro {

using namespace Qt::Literals::StringLiterals;
using F = AppModel::Field;

LaunchReadinessDetailCard::LaunchReadinessDetailCard(AppModel &model, QWidget *parent)
    : SettingsCard(parent)
    , m_model(model)
    , m_bind(&model, this)
    , m_title(styledText({}, TextStyle::headline))
    , m_score(styledText({}, TextStyle::title3, ColorRole::primary, 1, QFont::DemiBold))
    , m_detail(styledText({}, TextStyle::caption, ColorRole::secondary))
    , m_checks(new QVBoxLayout)
{
    setObjectName(u"launchReadinessCard"_s);
    m_score->setObjectName(u"launchReadinessScore"_s);
    auto *header = new QHBoxLayout;
    header->addWidget(m_title, 1);
    header->addWidget(m_score);
    body()->addLayout(header);
    addWidget(m_detail);
    m_checks->setContentsMargins(0, 0, 0, 0);
    m_checks->setSpacing(8);
    body()->addLayout(m_checks);

    auto *exportRow = new QHBoxLayout;
    auto *exportButton = new StyledButton(u"Export Report"_s, u"square.and.arrow.down"_s, ButtonStyle::bordered);
    exportButton->setObjectName(u"readinessExportButton"_s);
    exportRow->addWidget(exportButton);
    exportRow->addStretch(1);
    body()->addLayout(exportRow);
    connect(exportButton, &QAbstractButton::clicked, this, [this] { m_model.exportDiagnosticsReport(); });
    ElidingLabel *exportStatus = styledText({}, TextStyle::caption2, ColorRole::secondary);
    addWidget(exportStatus);
    m_bind.text(exportStatus, F::diagnosticsExportStatus, [this] { return m_model.diagnosticsExportStatus(); });

    // Registered last because showSummary() uses the labels and the checks layout, which must
    // exist by then.
    onLaunchReadinessChange(m_bind, [this] { showSummary(); });
}

void LaunchReadinessDetailCard::showSummary()
{
    const LaunchReadinessSummary summary = m_model.launchReadiness();
    m_title->setText(summary.title.isEmpty() ? u"Launch readiness"_s : summary.title);
    m_score->setText(QString::number(summary.score) + u"/100"_s);
    m_score->setTextColor(launchReadinessScoreColor(summary.score));
    m_detail->setText(summary.detail);
    // An empty detail hides its label, so the layout keeps no gap for it.
    m_detail->setVisible(!summary.detail.isEmpty());
    // Rows are matched to items by position and reused. Surplus rows go from the end first: with
    // five rows and three items, two are deleted and three updated. Deleting a row widget also
    // takes it out of its layout.
    while (m_rows.size() > summary.items.size())
        delete m_rows.takeLast();
    for (qsizetype i = 0; i < summary.items.size(); ++i) {
        const LaunchReadinessItem &item = summary.items[i];
        // The list was cut to at most the item count above, so i reaches its size exactly when a
        // row is missing. With three rows and five items, indexes 3 and 4 append, keeping m_rows
        // and m_checks in item order.
        if (i == m_rows.size()) {
            m_rows.append(new HealthRow(item.title, item.detail, item.state));
            m_checks->addWidget(m_rows.last());
        } else {
            m_rows[i]->setTitle(item.title);
            m_rows[i]->setDetail(item.detail);
            m_rows[i]->setState(item.state);
        }
    }
}

} // namespace tavro
