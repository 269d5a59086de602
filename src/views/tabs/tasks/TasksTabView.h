#pragma once

#include <QWidget>

namespace tavro {

class AppModel;
class EmptyStateCard;
class PlanSummaryCard;
class PromptQueueCard;
class ScreenFrame;
class StyledButton;
class TaskHistoryCard;

// What the assistant planned, is doing and has done: the latest plan, the prompt queue and
// the task history, then two cards of one-click requests.
class TasksTabView : public QWidget {
    Q_OBJECT
public:
    explicit TasksTabView(AppModel &model, QWidget *parent = nullptr);

    ScreenFrame *frame() const { return m_frame; }
    PlanSummaryCard *planCard() const { return m_plan; }
    EmptyStateCard *noPlanCard() const { return m_noPlan; }
    PromptQueueCard *queueCard() const { return m_queue; }
    TaskHistoryCard *historyCard() const { return m_history; }
    // Every button that sends a fixed request, in the order they stand.
    QList<StyledButton *> promptButtons() const { return m_promptButtons; }

private:
    QWidget *promptCard(const QString &title, const QString &symbol, const QString &description,
                        const QList<std::tuple<QString, QString, QString, bool>> &headerButtons,
                        const QList<std::pair<QString, QString>> &quickTasks);
    StyledButton *promptButton(StyledButton *button, const QString &prompt);

    AppModel &m_model;
    ScreenFrame *m_frame;
    PlanSummaryCard *m_plan;
    EmptyStateCard *m_noPlan;
    PromptQueueCard *m_queue;
    TaskHistoryCard *m_history;
    QList<StyledButton *> m_promptButtons;
};

} // namespace tavro
