#pragma once

#include "AppModel.h"
#include "models/AgentTask.h"
#include "models/TaskRunStep.h"
#include "views/components/KeyedRows.h"
#include "views/components/ModelBinder.h"
#include "views/components/RoundedPanel.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolTextRow.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;
class QVBoxLayout;

namespace tavro {

class ElidingLabel;
class IconLabel;
class RiskPill;

// The unpadded vertical stack an inspector card without a background stacks its rows in.
QVBoxLayout *cardColumn(QWidget *card, int spacing);

// The head of an inspector card: `heading` with `below` under it (none: nothing) at the
// leading edge, `spacing` apart, and `trailing` at the far end.
QHBoxLayout *headingRow(QWidget *heading, QWidget *below, int spacing, QWidget *trailing,
                        Qt::Alignment trailingAlignment);

// The inspector's plain card: its content padded 12, across the whole width, on the
// control background, rounded 10, with a faint shadow. Content goes into body().
class QuietPanel : public RoundedPanel {
    Q_OBJECT
public:
    explicit QuietPanel(QWidget *parent = nullptr);

    QVBoxLayout *body() const { return m_body; }

private:
    QVBoxLayout *m_body;
};

// A full-width plain button with a symbol and a title on a rounded control background.
class SuggestedActionButton : public StyledButton {
    Q_OBJECT
public:
    SuggestedActionButton(const QString &title, const QString &icon, std::function<void()> action,
                          QWidget *parent = nullptr);
};

// The task that waits for the user: its explanation, Cancel and Confirm, in an orange outline.
class InspectorConfirmationCard : public QuietPanel {
    Q_OBJECT
public:
    InspectorConfirmationCard(AppModel &model, const AgentTask &task, QWidget *parent = nullptr);

    void setTask(const AgentTask &task);

    ElidingLabel *explanationLabel() const { return m_explanation; }
    StyledButton *cancelButton() const { return m_cancel; }
    StyledButton *confirmButton() const { return m_confirm; }

private:
    ElidingLabel *m_explanation;
    StyledButton *m_cancel;
    StyledButton *m_confirm;
};

// The latest plan: what it should achieve, its risk, its first four steps and, when it
// asks first, the lock line. No background of its own.
class InspectorPlanCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShownSteps = 4;

    explicit InspectorPlanCard(const AgentTask &task, QWidget *parent = nullptr);

    // Updates only the labels whose text differs.
    void setTask(const AgentTask &task);

    ElidingLabel *expectedResultLabel() const { return m_expected; }
    RiskPill *riskPill() const { return m_risk; }
    IconLabel *lockLine() const { return m_lock; }
    // The step rows shown, in order: number and text.
    QList<std::pair<QString, QString>> shownSteps() const;

private:
    struct StepLine {
        QWidget *row;
        ElidingLabel *number;
        ElidingLabel *text;
    };

    ElidingLabel *m_expected;
    RiskPill *m_risk;
    QVBoxLayout *m_steps;
    QList<StepLine> m_lines;
    IconLabel *m_lock;
};

// One step of the running task: its state's symbol, the title and the detail.
class InspectorTimelineRow : public SymbolTextRow {
    Q_OBJECT
public:
    explicit InspectorTimelineRow(const TaskRunStep &step, QWidget *parent = nullptr);

    void setStep(const TaskRunStep &step);

    static SymbolLook look(TaskRunStep::State state);
};

// "Action timeline": the first five steps of the running task, or a line saying there is none.
class InspectorTimeline : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShownSteps = 5;

    explicit InspectorTimeline(AppModel &model, QWidget *parent = nullptr);

    ElidingLabel *emptyLabel() const { return m_empty; }
    InspectorTimelineRow *row(const QUuid &id) const { return m_rows->row(id); }
    QList<QUuid> rowIDs() const { return m_rows->keys(); }

private:
    ModelBinder<AppModel> m_bind;
    ElidingLabel *m_empty;
    std::unique_ptr<KeyedRows<TaskRunStep, QUuid, InspectorTimelineRow>> m_rows;
};

} // namespace tavro
