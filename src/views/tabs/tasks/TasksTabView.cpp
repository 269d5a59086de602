#include "views/tabs/tasks/TasksTabView.h"

#include "views/tabs/tasks/AgentToolRegistryCard.h"

#include "AppModel.h"
#include "views/components/ElidingLabel.h"
#include "views/components/EmptyStateCard.h"
#include "views/components/IconLabel.h"
#include "views/components/ModelBinder.h"
#include "views/tabs/tasks/PlanSummaryCard.h"
#include "views/tabs/tasks/PromptQueueCard.h"
#include "views/tabs/ScreenFrame.h"
#include "views/components/SectionHeader.h"
#include "views/components/SettingsCard.h"
#include "views/components/StyledButton.h"
#include "views/tabs/tasks/TaskHistoryCard.h"
#include "views/components/TaskRunTimeline.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

// The model is held by reference and read again by the plan handler and the button clicks, so it
// must outlive this view.
TasksTabView::TasksTabView(AppModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_frame(new ScreenFrame), m_plan(new PlanSummaryCard),
      m_noPlan(new EmptyStateCard(u"checklist"_s, u"No active plan yet"_s,
                                  u"Ask Tavro to summarize a file, research the web, draft a message, inspect a "
                                  u"browser, create a website, or control a focused app."_s)),
      m_queue(new PromptQueueCard(model)), m_history(new TaskHistoryCard(model))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes this view the parent of the frame, which was created without one, so the
    // frame is deleted with the view.
    layout->addWidget(m_frame);

    m_frame->addWidget(new SectionHeader(
        u"Tasks"_s, u"Tavro explains intent, risk, tools, progress, and what happens if something fails."_s));
    m_frame->addWidget(m_plan);
    m_frame->addWidget(m_noPlan);
    m_frame->addWidget(new TaskRunTimeline(model));
    m_frame->addWidget(m_queue);
    m_frame->addWidget(new AgentToolRegistryCard(model));
    m_frame->addWidget(m_history);
    // Fills places 0 to 5 of m_promptButtons: Research and Screen Help from the header, then the
    // four quick tasks. Moving or adding a button shifts the places after it.
    m_frame->addWidget(promptCard(
        u"Public Assistant Workflows"_s, u"sparkles"_s,
        u"Tavro can answer, research, inspect visible UI, summarize files, draft text, and keep external actions "
        u"under your control."_s,
        {{u"Research"_s, u"magnifyingglass"_s, u"Search the web for AI automation tools."_s, true},
         {u"Screen Help"_s, u"rectangle.and.text.magnifyingglass"_s,
          u"Look at my screen and help me understand what to do next."_s, false}},
        {{u"Summarize"_s, u"Summarize my clipboard."_s},
         {u"Inspect"_s, u"Inspect visible UI elements."_s},
         {u"Agents"_s, u"Use all 30 agents to review this plan."_s},
         {u"Readiness"_s, u"Show launch readiness report."_s}}));
    // Takes places 6 to 10. Create and Simple send the same text.
    m_frame->addWidget(promptCard(
        u"Website Builder"_s, u"globe"_s,
        u"Tavro can create local editable website files and open a browser preview. This stays on your computer unless "
        u"you choose to publish it."_s,
        {{u"Create"_s, u"sparkles"_s, u"Create a simple local website for my idea."_s, true}},
        {{u"Simple"_s, u"Create a simple local website for my idea."_s},
         {u"Modern"_s, u"Create a modern local website for my product idea."_s},
         {u"Dark"_s, u"Create a dark local website for my project."_s},
         {u"Startup"_s, u"Create a startup-style local website for my product."_s}}));

    ModelBinder<AppModel> bind(&m_model, this);
    bind.on({AppModel::Field::latestPlan}, [this] {
        const std::optional<AgentTask> &plan = m_model.latestPlan();
        // The card is filled before it is made visible, so a new plan does not first appear with
        // the old content. Without a plan the card keeps its last task and is just hidden.
        if (plan)
            m_plan->setTask(*plan);
        setVisibleIfChanged(m_plan, plan.has_value());
        setVisibleIfChanged(m_noPlan, !plan.has_value());
    });
}

// Header buttons are (title, symbol, prompt, prominent); quick tasks are (title, prompt).
QWidget *TasksTabView::promptCard(const QString &title, const QString &symbol, const QString &description,
                                  const QList<std::tuple<QString, QString, QString, bool>> &headerButtons,
                                  const QList<std::pair<QString, QString>> &quickTasks)
{
    auto *card = new SettingsCard;

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(new IconLabel(symbol, title, TextStyle::headline), 0, Qt::AlignVCenter);
    // The stretch takes the spare width, which keeps the title at one end and the buttons at the
    // other.
    header->addStretch(1);
    for (const auto &[text, buttonSymbol, prompt, prominent] : headerButtons) {
        auto *button = new StyledButton(text, buttonSymbol,
                                        prominent ? ButtonStyle::borderedProminent : ButtonStyle::automatic);
        header->addWidget(promptButton(button, prompt), 0, Qt::AlignVCenter);
    }
    // The header's widgets have no parent until the layout joins the card's own.
    card->body()->addLayout(header);

    auto *detail = new ElidingLabel(description);
    detail->setTextStyle(TextStyle::caption);
    detail->setTextColor(ColorRole::secondary);
    card->addWidget(detail);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const auto &[text, prompt] : quickTasks) {
        auto *button = new StyledButton(text, {}, ButtonStyle::bordered);
        button->setTextStyle(TextStyle::caption);
        row->addWidget(promptButton(button, prompt), 0, Qt::AlignVCenter);
    }
    // With the spare width taken here, the quick tasks stay packed at the start of the row.
    row->addStretch(1);
    card->body()->addLayout(row);
    return card;
}

StyledButton *TasksTabView::promptButton(StyledButton *button, const QString &prompt)
{
    // The prompt is captured by copy because the caller's string is a temporary that is gone
    // before any click. With this view as context, the connection ends when the view is destroyed.
    connect(button, &StyledButton::clicked, this, [this, prompt] { m_model.submitUserText(prompt, {}); });
    m_promptButtons.append(button);
    return button;
}

} // namespace tavro
