/*
 * Seven titled rows are built once, and each later plan only refills them. setTask pairs its
 * entries with the rows by position, so the titles in the constructor and the entries in setTask
 * must keep the same order and the same number.
 */
#include "views/tabs/logs/PlanAuditView.h"

#include "views/components/HealthRow.h"

#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

PlanAuditView::PlanAuditView(QWidget *parent) : QWidget(parent)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(5);
    for (const QString &title : {u"Command"_s, u"Interpretation"_s, u"Planned action"_s, u"Tools"_s,
                                 u"Confirmation"_s, u"Risk"_s, u"Fallback"_s}) {
        auto *row = new HealthRow(title, {}, ReadinessItem::State::ready);
        stack->addWidget(row);
        m_rows.append(row);
    }
}

void PlanAuditView::setTask(const AgentTask &task)
{
    using State = ReadinessItem::State;
    // Fallback is a warning for each plan, while Confirmation and Risk turn to warning only when
    // confirmation is required or the risk is high. Medium risk stays ready.
    const struct {
        QString detail;
        State state;
    } lines[] = {
        {task.userText, State::ready},
        {toText(task.category), State::ready},
        {task.explanation, State::ready},
        {task.requiredTools.join(u", "_s), State::ready},
        {task.requiresConfirmation ? u"Required"_s : u"Not required"_s,
         task.requiresConfirmation ? State::warning : State::ready},
        {toText(task.riskLevel) + u": "_s + riskSentence(task.riskLevel),
         task.riskLevel == AgentTask::RiskLevel::high ? State::warning : State::ready},
        {task.fallback, State::warning},
    };
    // The index picks both row and entry: row 4 is Confirmation and gets the fifth entry. A title
    // added without its entry would make this loop read past the end of the array.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->setDetail(lines[i].detail);
        m_rows[i]->setState(lines[i].state);
    }
}

QString PlanAuditView::riskSentence(AgentTask::RiskLevel level)
{
    switch (level) {
    case AgentTask::RiskLevel::low: return u"Safe response, draft, summary, or basic navigation."_s;
    case AgentTask::RiskLevel::medium: return u"Touches apps, files, UI, typing, clicking, or saved local data."_s;
    case AgentTask::RiskLevel::high:
        return u"Could send, publish, buy, delete, change accounts, or expose private data."_s;
    }
    // A level not named above gives a null string, so the risk line ends after its colon.
    return {};
}

} // namespace tavro
