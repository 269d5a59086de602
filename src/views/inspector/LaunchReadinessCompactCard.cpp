/*
 * Shows the model's launch readiness as a percentage, a bar and a count of ready checks. The
 * constructor lays out labels without text and registers showSummary, which fetches the whole
 * summary on each run and writes every part from that one value.
 */
#include "views/inspector/LaunchReadinessCompactCard.h"

#include "views/components/ElidingLabel.h"
#include "views/inspector/InspectorCards.h"
#include "views/components/LaunchReadinessScore.h"
#include "views/components/SettingsControls.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

LaunchReadinessCompactCard::LaunchReadinessCompactCard(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_bind(&model, this)
    , m_title(styledText({}, TextStyle::caption, ColorRole::secondary))
    , m_score(styledText({}, TextStyle::title3, ColorRole::primary, 1, QFont::Bold))
    , m_bar(new ScoreBar)
    , m_count(styledText({}, TextStyle::caption2, ColorRole::secondary))
{
    setObjectName(u"launchReadinessCompactCard"_s);
    QVBoxLayout *column = cardColumn(this, 10);

    column->addLayout(
        headingRow(styledText(u"Launch readiness"_s, TextStyle::headline), m_title, 3, m_score, Qt::AlignVCenter));
    column->addWidget(m_bar);
    column->addWidget(m_count);

    onLaunchReadinessChange(m_bind, [this] { showSummary(); });
}

void LaunchReadinessCompactCard::showSummary()
{
    const LaunchReadinessSummary summary = m_model.launchReadiness();
    // One colour serves both the number and the bar, so the two always agree.
    const ViewColor color = launchReadinessScoreColor(summary.score);
    m_title->setText(summary.title);
    m_score->setText(QString::number(summary.score) + u"%"_s);
    m_score->setTextColor(color);
    m_bar->setValue(summary.score);
    m_bar->setTint(color);
    // The total comes from the list itself, so three ready items out of eight read "3/8 checks
    // ready". The percentage above is the summary's own score and is not worked out from this
    // count.
    m_count->setText(QString::number(summary.readyCount()) + u"/"_s + QString::number(summary.items.size()) +
                     u" checks ready"_s);
}

} // namespace tavro
