#pragma once

#include "AppModel.h"
#include "views/components/ModelBinder.h"
#include "views/mainwindow/PanelTab.h"

#include <QList>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace tavro {

class ElidingLabel;
class InspectorConfirmationCard;
class InspectorPlanCard;
class InspectorTimeline;
class LaunchReadinessCompactCard;
class QuietPanel;
class SetupChecklistPanel;
class ShortcutPanel;
class StatusPill;
class SuggestedActionButton;

// The main window's right-hand column: what happens now (activity and status), launch
// readiness, the setup checklist, the shortcuts, the task that waits for confirmation,
// the latest plan, the running task's steps and buttons to three tabs. It keeps no state:
// each card follows the model fields it reads.
class TavroInspector : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 300;

    explicit TavroInspector(AppModel &model, QWidget *parent = nullptr);

    QScrollArea *scrollArea() const { return m_scroll; }
    ElidingLabel *activityLabel() const { return m_activity; }
    StatusPill *statusPill() const { return m_status; }
    LaunchReadinessCompactCard *launchReadinessCard() const { return m_readiness; }
    SetupChecklistPanel *checklist() const { return m_checklist; }
    ShortcutPanel *shortcuts() const { return m_shortcuts; }
    // Built with the first task that waits; hidden while none does.
    InspectorConfirmationCard *confirmationCard() const { return m_confirmation; }
    // Built with the first plan; the empty plan panel shows until then.
    InspectorPlanCard *planCard() const { return m_plan; }
    QuietPanel *emptyPlanPanel() const { return m_emptyPlan; }
    InspectorTimeline *timeline() const { return m_timeline; }
    QList<SuggestedActionButton *> suggestedActions() const { return m_suggested; }
    // The cards of the column that are shown, top to bottom.
    QList<QWidget *> shownCards() const;

Q_SIGNALS:
    // A suggested action asks the window to show this tab.
    void tabRequested(tavro::PanelTab tab);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showPendingConfirmation();
    void showLatestPlan();

    AppModel &m_model;
    ModelBinder<AppModel> m_bind;
    QScrollArea *m_scroll;
    QVBoxLayout *m_stack;
    ElidingLabel *m_activity;
    StatusPill *m_status;
    LaunchReadinessCompactCard *m_readiness;
    SetupChecklistPanel *m_checklist;
    ShortcutPanel *m_shortcuts;
    InspectorConfirmationCard *m_confirmation = nullptr;
    QuietPanel *m_emptyPlan;
    InspectorPlanCard *m_plan = nullptr;
    InspectorTimeline *m_timeline;
    QList<SuggestedActionButton *> m_suggested;
};

} // namespace tavro
