#pragma once

#include "models/TaskHistoryEntry.h"
#include "views/components/KeyedRows.h"
#include "views/tabs/tasks/TaskHistoryRow.h"
#include "views/components/SettingsCard.h"

#include <QDateTime>
#include <QUuid>

#include <functional>

namespace tavro {

class AppModel;
class EmptyStateCard;
class StyledButton;

// The newest entries of the task history, one row each, with Clear while there are any.
class TaskHistoryCard : public SettingsCard {
    Q_OBJECT
public:
    static constexpr int kShownEntries = 12;

    explicit TaskHistoryCard(AppModel &model, QWidget *parent = nullptr);

    // The moment the rows' relative times are counted from (the current time by default).
    void setNow(std::function<QDateTime()> now);

    StyledButton *clearButton() const { return m_clear; }
    EmptyStateCard *emptyCard() const { return m_empty; }
    TaskHistoryRow *row(const QUuid &id) const { return m_rows.row(id); }
    QList<QUuid> shownIDs() const { return m_rows.keys(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sync();
    void refreshTimes();

    AppModel &m_model;
    StyledButton *m_clear;
    EmptyStateCard *m_empty;
    QWidget *m_list;
    KeyedRows<TaskHistoryEntry, QUuid, TaskHistoryRow> m_rows;
    std::function<QDateTime()> m_now;
};

} // namespace tavro
