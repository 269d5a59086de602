#pragma once

#include "models/LocalLogEntry.h"
#include "views/components/KeyedRows.h"
#include "views/tabs/logs/LogsEntryRow.h"

#include <QTimeZone>
#include <QUuid>
#include <QWidget>

namespace tavro {

class AppModel;
class ElidingLabel;
class EmptyStateCard;
class PlanAuditView;
class ScreenFrame;
class SettingsCard;
class StyledButton;

// The local transparency view: the count of log entries with Clear Logs, the audit of the
// latest plan, and the newest log lines with their times.
class LogsTabView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShownEntries = 160;

    explicit LogsTabView(AppModel &model, QWidget *parent = nullptr);

    ScreenFrame *frame() const { return m_frame; }
    ElidingLabel *countLabel() const { return m_count; }
    StyledButton *clearButton() const { return m_clear; }
    PlanAuditView *auditView() const { return m_audit; }
    ElidingLabel *noPlanLabel() const { return m_noPlan; }
    EmptyStateCard *emptyCard() const { return m_empty; }
    SettingsCard *listCard() const { return m_listCard; }
    // The widget the lines are in, in their order.
    QWidget *listBody() const { return m_listBody; }
    LogsEntryRow *row(const QUuid &id) const { return m_rows.row(id); }
    QList<QUuid> shownIDs() const { return m_rows.keys(); }

private:
    void syncLogs();
    // New lines at the top: what shows of the others moves down with them at once.
    void slideForNewLines(const QList<LocalLogEntry> &shown);

    AppModel &m_model;
    ScreenFrame *m_frame;
    ElidingLabel *m_count;
    StyledButton *m_clear;
    PlanAuditView *m_audit;
    ElidingLabel *m_noPlan;
    EmptyStateCard *m_empty;
    SettingsCard *m_listCard;
    QWidget *m_listBody;
    // Looked up once for the screen's rows: the look-up reads the system's zone files.
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    KeyedRows<LocalLogEntry, QUuid, LogsEntryRow> m_rows;
};

} // namespace tavro
