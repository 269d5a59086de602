#pragma once

#include "models/TaskRunStep.h"
#include "views/components/KeyedRows.h"
#include "views/components/RoundedPanel.h"

#include <QUuid>

#include <memory>

class QVBoxLayout;

namespace tavro {

class AppModel;
class ElidingLabel;
class SymbolView;

// One step of the running task: its state symbol, title (two lines at most) and detail.
class TaskRunStepRow final : public QWidget {
    Q_OBJECT
public:
    explicit TaskRunStepRow(const TaskRunStep &step, QWidget *parent = nullptr);

    void setStep(const TaskRunStep &step);
    SymbolView *stateSymbol() const { return m_symbol; }
    ElidingLabel *titleLabel() const { return m_title; }
    ElidingLabel *detailLabel() const { return m_detail; }

    static QString symbol(TaskRunStep::State state);
    static ViewColor color(TaskRunStep::State state);

private:
    SymbolView *m_symbol;
    ElidingLabel *m_title;
    ElidingLabel *m_detail;
};

// The running task's progress: title, status word and one row per step. Takes no
// space while there are no steps.
class TaskRunTimeline final : public RoundedPanel {
    Q_OBJECT
public:
    explicit TaskRunTimeline(AppModel &model, QWidget *parent = nullptr);
    ~TaskRunTimeline() override;

    ElidingLabel *titleLabel() const { return m_title; }
    ElidingLabel *statusLabel() const { return m_status; }
    QList<QUuid> rowOrder() const { return m_rows->keys(); }
    TaskRunStepRow *row(const QUuid &id) const { return m_rows->row(id); }

private:
    AppModel &m_model;
    ElidingLabel *m_title;
    ElidingLabel *m_status;
    QVBoxLayout *m_steps;
    std::unique_ptr<KeyedRows<TaskRunStep, QUuid, TaskRunStepRow>> m_rows;
};

} // namespace tavro
