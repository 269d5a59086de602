/*
 * Assembles the inspector: a fixed-width column of cards in a scroll area over a translucent wash.
 * The constructor builds the permanent cards and binds the activity, the status, the pending
 * confirmation and the latest plan to the model. The confirmation and plan cards are made when
 * their first task arrives, inserted beside a permanent card, and from then on refilled, shown or
 * hidden. Requests to open another tab leave as a signal.
 */
#include "views/inspector/TavroInspector.h"

#include "views/components/ElidingLabel.h"
#include "views/inspector/InspectorCards.h"
#include "views/inspector/LaunchReadinessCompactCard.h"
#include "views/components/AccessibleNames.h"
#include "views/components/ScrollBarRule.h"
#include "views/components/SettingsControls.h"
#include "views/inspector/SetupChecklistPanel.h"
#include "views/inspector/ShortcutPanel.h"
#include "views/components/StatusPill.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

using F = AppModel::Field;

namespace {

struct SuggestedAction {
    QString title;
    QString icon;
    PanelTab tab;
};

} // namespace

// The cards are created without a parent and get one as they join the stack below. The stack
// itself becomes the layout of the scrolled column.
TavroInspector::TavroInspector(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_bind(&model, this)
    , m_scroll(new QScrollArea(this))
    , m_stack(new QVBoxLayout)
    , m_activity(styledText({}, TextStyle::caption, ColorRole::secondary, 2))
    , m_status(new StatusPill(model.status()))
    , m_readiness(new LaunchReadinessCompactCard(model))
    , m_checklist(new SetupChecklistPanel(model))
    , m_shortcuts(new ShortcutPanel(model))
    , m_emptyPlan(new QuietPanel)
    , m_timeline(new InspectorTimeline(model))
{
    setObjectName(u"inspector"_s);
    setFixedWidth(columnWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    nameScrollArea(m_scroll, u"Inspector"_s);
    // Makes the column follow the viewport's width. With the horizontal bar off, content wider
    // than that could not be reached.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column's own wash shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QWidget;
    column->setAutoFillBackground(false);
    column->setLayout(m_stack);
    m_stack->setContentsMargins(16, 16, 16, 16);
    m_stack->setSpacing(14);
    m_scroll->setWidget(column);
    showVerticalScrollBarWhenTaller(m_scroll);

    m_activity->setObjectName(u"inspectorActivity"_s);
    auto *header = new QWidget;
    header->setObjectName(u"inspectorHeader"_s);
    QHBoxLayout *headerRow =
        headingRow(styledText(u"Now"_s, TextStyle::title3, ColorRole::primary, 1, QFont::DemiBold), m_activity, 4,
                   m_status, Qt::AlignTop);
    // This row is set directly on a widget, where a layout takes the style's margins by default.
    // Heading rows nested in another layout start at zero and need no such call.
    headerRow->setContentsMargins(0, 0, 0, 0);
    header->setLayout(headerRow);
    m_stack->addWidget(header);
    m_stack->addWidget(m_readiness);
    m_stack->addWidget(m_checklist);
    m_stack->addWidget(m_shortcuts);

    m_emptyPlan->setObjectName(u"inspectorEmptyPlan"_s);
    m_emptyPlan->body()->setSpacing(8);
    m_emptyPlan->body()->addWidget(styledText(u"Task plan"_s, TextStyle::headline));
    m_emptyPlan->body()->addWidget(
        styledText(u"Ask Tavro to do something and the plan will appear here before risky steps."_s,
                   TextStyle::caption, ColorRole::secondary));
    // The plan card is later inserted just before this placeholder, so the placeholder must stay
    // in the stack even while hidden.
    m_stack->addWidget(m_emptyPlan);
    m_stack->addWidget(m_timeline);

    auto *suggested = new QWidget;
    suggested->setObjectName(u"inspectorSuggestedActions"_s);
    auto *suggestedColumn = new QVBoxLayout(suggested);
    suggestedColumn->setContentsMargins(0, 0, 0, 0);
    suggestedColumn->setSpacing(10);
    suggestedColumn->addWidget(styledText(u"Suggested next actions"_s, TextStyle::headline));
    const SuggestedAction actions[] = {
        {u"Open settings"_s, u"slider.horizontal.3"_s, PanelTab::settings},
        {u"Review safety"_s, u"hand.raised.fill"_s, PanelTab::safety},
        {u"View logs"_s, u"list.clipboard"_s, PanelTab::logs},
    };
    for (const SuggestedAction &a : actions) {
        // The tab is copied into the closure because `a` refers to a local array that is gone once
        // the constructor returns.
        auto *button = new SuggestedActionButton(a.title, a.icon, [this, tab = a.tab] { Q_EMIT tabRequested(tab); });
        m_suggested.append(button);
        suggestedColumn->addWidget(button);
    }
    m_stack->addWidget(suggested);
    // Takes the spare height so that the cards stay at the top of a tall window.
    m_stack->addStretch(1);

    AppModel *m = &model;
    // The fallback covers an activity that is not set. One that is set but empty shows as an empty
    // line.
    m_bind.text(m_activity, F::currentActivity, [m] { return m->currentActivity().value_or(u"Ready when you are."_s); });
    m_bind.on({F::status}, [this, m] { m_status->setStatus(m->status()); });
    m_bind.on({F::pendingConfirmation}, [this] { showPendingConfirmation(); });
    m_bind.on({F::latestPlan}, [this] { showLatestPlan(); });
}

// The card is made once and kept, hidden between tasks: Confirm and Cancel clear the
// pending task from inside its own button's handler.
void TavroInspector::showPendingConfirmation()
{
    const std::optional<AgentTask> &task = m_model.pendingConfirmation();
    if (task && !m_confirmation) {
        m_confirmation = new InspectorConfirmationCard(m_model, *task);
        // Looked up and not hard-coded: with the shortcuts at index 3 the card lands at 4. This
        // puts it above the plan whichever of the two cards is made first.
        m_stack->insertWidget(m_stack->indexOf(m_shortcuts) + 1, m_confirmation);
    } else if (task) {
        m_confirmation->setTask(*task);
    }
    // Before the first task there is no card to hide. Afterwards a hidden card keeps its old text
    // until the next task overwrites it.
    if (m_confirmation)
        m_confirmation->setVisible(task.has_value());
}

// Works like the confirmation: the first plan creates the card, later ones refill it. After each
// call either the plan card or the placeholder is shown, not both.
void TavroInspector::showLatestPlan()
{
    const std::optional<AgentTask> &task = m_model.latestPlan();
    if (task && !m_plan) {
        m_plan = new InspectorPlanCard(*task);
        // Inserting at the placeholder's own index pushes it down by one, so the plan takes its
        // place whether or not a confirmation card sits above.
        m_stack->insertWidget(m_stack->indexOf(m_emptyPlan), m_plan);
    } else if (task) {
        m_plan->setTask(*task);
    }
    if (m_plan)
        m_plan->setVisible(task.has_value());
    m_emptyPlan->setVisible(!task);
}

// Follows the layout, so the cards come out from top to bottom, including those inserted later.
QList<QWidget *> TavroInspector::shownCards() const
{
    QList<QWidget *> shown;
    for (int i = 0; i < m_stack->count(); ++i)
        if (QWidget *w = m_stack->itemAt(i)->widget(); w && !w->isHidden())
            shown.append(w);
    return shown;
}

void TavroInspector::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Lies beneath the scroll area, whose viewport and column do not fill their own background.
    // The colour is resolved at each paint, so a changed palette takes effect with the next one.
    p.fillRect(rect(), ViewColor(ColorRole::windowBackground).opacity(0.76).resolve(palette()));
}

} // namespace tavro
