#include "views/tabs/logs/LogsTabView.h"

#include "AppModel.h"
#include "views/components/ElidingLabel.h"
#include "views/components/EmptyStateCard.h"
#include "views/tabs/logs/LogsEntryRow.h"
#include "views/components/ModelBinder.h"
#include "views/tabs/logs/PlanAuditView.h"
#include "views/tabs/ScreenFrame.h"
#include "views/components/SectionHeader.h"
#include "views/components/SettingsCard.h"
#include "views/components/StyledButton.h"
#include "views/components/ViewColor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

using Field = AppModel::Field;

// The card of the lines. Its hint is made of the lines' one-line hints: a widget's own
// hint asks its layout for the height at the hint's width, a width the lines are never
// given, and laying every line out at it would cost as much as the layout that counts.
// The height the card takes at its width still comes from heightForWidth.
class LogsListCard final : public SettingsCard {
public:
    QSize sizeHint() const override
    {
        const QMargins margins = contentsMargins();
        return body()->sizeHint() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    }
};

// The lines in the card: opaque, in the card's colour as it shows, so that new lines at the
// top slide the others down on the screen as they are (a scroll), where moving each row
// would paint every one in sight again.
class LogsListBody final : public QWidget {
public:
    explicit LogsListBody(SettingsCard *card) : QWidget(card), m_card(card)
    {
        setObjectName(u"logsListBody"_s);
        auto *rows = new QVBoxLayout(this);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(kRowSpacing);
        setAutoFillBackground(true);
        // Taller by the lines that come: only they paint.
        setAttribute(Qt::WA_StaticContents);
        fill();
        card->body()->addWidget(this);
    }
    static constexpr int kRowSpacing = 8;

    // Made of the lines' one-line hints, as the card's (see there).
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange && !m_filling)
            fill();
    }

private:
    void fill()
    {
        m_filling = true;
        QPalette colours = palette();
        colours.setColor(QPalette::Window,
                         opaqueOver(m_card->background().resolve(m_card->palette()), m_card->palette().color(QPalette::Window)));
        setPalette(colours);
        m_filling = false;
    }

    SettingsCard *m_card;
    bool m_filling = false;
};

} // namespace

LogsTabView::LogsTabView(AppModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_frame(new ScreenFrame), m_count(new ElidingLabel),
      m_clear(new StyledButton(u"Clear Logs"_s, u"trash"_s, ButtonStyle::automatic)), m_audit(new PlanAuditView),
      m_noPlan(new ElidingLabel(u"No interpreted plan yet."_s)),
      m_empty(new EmptyStateCard(u"list.clipboard"_s, u"No logs yet"_s,
                                 u"Use Tavro once and this tab will show the local action trail."_s)),
      m_listCard(new LogsListCard), m_listBody(new LogsListBody(m_listCard)),
      m_rows(
          static_cast<QBoxLayout *>(m_listBody->layout()), [](const LocalLogEntry &e) { return e.id; },
          [this](const LocalLogEntry &e) { return new LogsEntryRow(e, m_zone); },
          [](LogsEntryRow *row, const LocalLogEntry &e) { row->setEntry(e); })
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    m_frame->addWidget(new SectionHeader(
        u"Logs"_s, u"Local transparency log for commands, plans, actions, confirmations, results, and errors."_s));

    auto *audit = new SettingsCard;
    audit->body()->setSpacing(10);
    m_count->setTextStyle(TextStyle::headline);
    m_count->setMaximumLines(1);
    m_clear->setRole(ButtonRole::destructive);
    auto *countRow = new QHBoxLayout;
    countRow->setContentsMargins(0, 0, 0, 0);
    countRow->addWidget(m_count, 1, Qt::AlignVCenter);
    countRow->addWidget(m_clear, 0, Qt::AlignVCenter);
    audit->body()->addLayout(countRow);
    m_noPlan->setTextStyle(TextStyle::caption);
    m_noPlan->setTextColor(ColorRole::secondary);
    audit->addWidget(m_audit);
    audit->addWidget(m_noPlan);
    m_frame->addWidget(audit);

    m_frame->addWidget(m_empty);
    m_frame->addWidget(m_listCard);

    connect(m_clear, &StyledButton::clicked, this, [this] { m_model.clearLogs(); });

    ModelBinder<AppModel> bind(&m_model, this);
    // Every entry counts, also those past the shown ones; one entry keeps the plural.
    bind.text(m_count, Field::logs, [this] { return QString::number(m_model.logs().size()) + u" local entries"_s; });
    bind.on({Field::logs}, [this] { syncLogs(); });
    bind.on({Field::latestPlan}, [this] {
        const std::optional<AgentTask> &plan = m_model.latestPlan();
        if (plan)
            m_audit->setTask(*plan);
        setVisibleIfChanged(m_audit, plan.has_value());
        setVisibleIfChanged(m_noPlan, !plan.has_value());
    });
}

void LogsTabView::syncLogs()
{
    const QList<LocalLogEntry> &logs = m_model.logs();
    setVisibleIfChanged(m_empty, logs.isEmpty());
    setVisibleIfChanged(m_listCard, !logs.isEmpty());
    const QList<LocalLogEntry> shown = logs.first(std::min<qsizetype>(logs.size(), kShownEntries));
    slideForNewLines(shown);
    m_rows.sync(shown);
}

void LogsTabView::slideForNewLines(const QList<LocalLogEntry> &shown)
{
    const QList<QUuid> before = m_rows.keys();
    if (before.isEmpty() || !m_listBody->isVisible())
        return;
    // Lines come in at the top of the lines shown, which follow them in their order.
    qsizetype added = 0;
    while (added < shown.size() && shown[added].id != before.first())
        ++added;
    if (added == 0 || added == shown.size())
        return;
    for (qsizetype i = added, j = 0; i < shown.size() && j < before.size(); ++i, ++j)
        if (shown[i].id != before[j])
            return;
    int height = 0;
    for (qsizetype i = 0; i < added; ++i)
        height += LogsEntryRow(shown[i], m_zone).heightForWidth(m_listBody->width()) + LogsListBody::kRowSpacing;
    // The rows where the layout is about to put them, and the screen with them: the layout
    // then moves none of them, and only what comes in at the top paints.
    m_listBody->scroll(0, height);
}

} // namespace tavro
