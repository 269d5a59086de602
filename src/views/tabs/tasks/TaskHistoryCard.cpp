/*
 * Lists the front part of the model's task history and keeps its relative times current. A change
 * of taskHistory runs sync(), which switches between the empty notice and the list and updates the
 * rows. Times come from m_now, a replaceable clock, and are recounted when a row is filled, the
 * clock is replaced or the card is shown.
 */
#include "views/tabs/tasks/TaskHistoryCard.h"

#include "AppModel.h"
#include "views/components/EmptyStateCard.h"
#include "views/components/ModelBinder.h"
#include "views/components/SectionHeader.h"
#include "views/components/StyledButton.h"
#include "views/tabs/tasks/TaskHistoryRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

QVBoxLayout *listLayout(QWidget *holder)
{
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return layout;
}

} // namespace

// m_now is declared after m_rows and so is initialised later. The row functions only read it when
// called, so no rows may be synced before the constructor's body.
TaskHistoryCard::TaskHistoryCard(AppModel &model, QWidget *parent)
    : SettingsCard(parent), m_model(model), m_clear(new StyledButton(u"Clear"_s, {}, ButtonStyle::borderless)),
      m_empty(new EmptyStateCard(u"clock.badge.checkmark"_s, u"No task history yet"_s,
                                 u"Ask Tavro to run a task. It will appear here and stay available after relaunch."_s)),
      m_list(new QWidget),
      m_rows(
          listLayout(m_list), [](const TaskHistoryEntry &e) { return e.id; },
          [this](const TaskHistoryEntry &e) { return new TaskHistoryRow(e, m_now()); },
          [this](TaskHistoryRow *row, const TaskHistoryEntry &e) { row->setEntry(e, m_now()); }),
      m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(new SectionHeader(u"Background Task History"_s,
                                        u"Recent work Tavro planned, ran, paused, completed, or failed."_s),
                      1, Qt::AlignVCenter);
    header->addWidget(m_clear, 0, Qt::AlignVCenter);
    body()->addLayout(header);
    body()->addWidget(m_empty);
    body()->addWidget(m_list);

    connect(m_clear, &StyledButton::clicked, this, [this] { m_model.clearTaskHistory(); });

    ModelBinder<AppModel> bind(&m_model, this);
    bind.on({AppModel::Field::taskHistory}, [this] { sync(); });
}

void TaskHistoryCard::setNow(std::function<QDateTime()> now)
{
    // The function must not be empty, since refreshTimes() calls it at once.
    m_now = std::move(now);
    refreshTimes();
}

void TaskHistoryCard::sync()
{
    const QList<TaskHistoryEntry> &history = m_model.taskHistory();
    const bool empty = history.isEmpty();
    setVisibleIfChanged(m_clear, !empty);
    setVisibleIfChanged(m_empty, empty);
    setVisibleIfChanged(m_list, !empty);
    // first() needs a length within the list, hence the minimum: 30 entries show 12, and 5 show 5.
    // The cut keeps the front, so the model has to list the newest first.
    m_rows.sync(history.first(std::min<qsizetype>(history.size(), kShownEntries)));
}

void TaskHistoryCard::refreshTimes()
{
    // The clock is read once, so the rows are all counted from the same moment.
    const QDateTime now = m_now();
    for (const QUuid &id : m_rows.keys())
        m_rows.row(id)->setNow(now);
}

void TaskHistoryCard::showEvent(QShowEvent *event)
{
    // Relative times do not tick; coming back to the tab brings them up to date.
    refreshTimes();
    SettingsCard::showEvent(event);
}

} // namespace tavro
