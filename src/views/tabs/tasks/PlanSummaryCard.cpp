/*
 * Lays out one agent task as a card and refills it in place. The constructor builds the fixed
 * parts once, and setTask() then writes a task into them. Only the step lines vary in number, so
 * setSteps() adds or drops lines at the end of their own column before it renumbers and fills
 * them. shownSteps() reads the result back from the widgets, not from the task.
 */
#include "views/tabs/tasks/PlanSummaryCard.h"

#include "views/components/DetailChip.h"
#include "views/components/Divider.h"
#include "views/components/ElidingLabel.h"
#include "views/components/RiskPill.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

// The step's number in a small circle.
class StepBadge : public QWidget {
public:
    static constexpr int kSide = 18;

    // The class stands in the namespace itself and not in the unnamed one below, because the
    // header's StepLine already declares it there by name.
    explicit StepBadge(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedSize(kSide, kSide);
        setFont(textFont(TextStyle::caption2, QFont::Bold));
    }

    void setNumber(const QString &number)
    {
        // An unchanged number costs no repaint. A new badge holds an empty string, so its first
        // real number gets through.
        if (number == m_number)
            return;
        m_number = number;
        setAccessibleName(number);
        update();
    }
    QString number() const { return m_number; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // No pen for the circle, so it has no outline. The pen must be set again before the number
        // is drawn, or the text would not show. Both colours are resolved from the palette at each
        // paint, so they follow a palette change.
        p.setPen(Qt::NoPen);
        p.setBrush(ViewColor(ColorRole::windowBackground).opacity(0.8).resolve(palette()));
        p.drawEllipse(QRectF(rect()));
        p.setPen(roleColor(ColorRole::secondary, palette()));
        p.drawText(rect(), Qt::AlignCenter, m_number);
    }

private:
    QString m_number;
};

namespace {

// The label has no parent yet. It gets one when the layout holding it is attached to a widget.
ElidingLabel *captionLabel(ViewColor color = ColorRole::primary)
{
    auto *label = new ElidingLabel;
    label->setTextStyle(TextStyle::caption);
    label->setTextColor(color);
    return label;
}

// A negative spacing leaves the layout's default in place, while 0 is applied and closes the gaps.
QHBoxLayout *bareRow(int spacing = -1)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0)
        row->setSpacing(spacing);
    return row;
}

} // namespace

PlanSummaryCard::PlanSummaryCard(QWidget *parent)
    : SettingsCard(parent), m_category(new ElidingLabel), m_explanation(captionLabel(ColorRole::secondary)),
      m_risk(new RiskPill), m_confirmation(new DetailChip(u"Confirmation"_s, {}, {})),
      m_tools(new DetailChip(u"Tools"_s, {}, u"wrench.and.screwdriver"_s)), m_steps(new QVBoxLayout),
      m_expected(captionLabel()), m_fallback(captionLabel(ColorRole::secondary))
{
    m_category->setTextStyle(TextStyle::headline);

    auto *titleStack = new QVBoxLayout;
    titleStack->setContentsMargins(0, 0, 0, 0);
    titleStack->setSpacing(4);
    titleStack->addWidget(m_category);
    titleStack->addWidget(m_explanation);
    QHBoxLayout *title = bareRow();
    title->addLayout(titleStack, 1);
    title->addWidget(m_risk, 0, Qt::AlignTop);
    body()->addLayout(title);

    QHBoxLayout *chips = bareRow(8);
    chips->addWidget(m_confirmation, 1, Qt::AlignVCenter);
    chips->addWidget(m_tools, 1, Qt::AlignVCenter);
    body()->addLayout(chips);

    auto *heading = new ElidingLabel(u"Steps"_s);
    heading->setTextStyle(TextStyle::caption, QFont::DemiBold);
    m_steps->setContentsMargins(0, 0, 0, 0);
    m_steps->setSpacing(6);
    // The heading is the first item of the step column. setSteps() appends after it and removes
    // only its own rows, so the heading stays even when a plan has no steps.
    m_steps->addWidget(heading);
    body()->addLayout(m_steps);

    body()->addWidget(new Divider);
    body()->addWidget(m_expected);
    body()->addWidget(m_fallback);
}

// Each call overwrites all parts, so nothing of the previous task remains. An empty text still
// leaves its "Expected result: " or "Fallback: " prefix on show.
void PlanSummaryCard::setTask(const AgentTask &task)
{
    m_category->setText(toText(task.category));
    m_explanation->setText(task.explanation);
    m_risk->setLevel(task.riskLevel);
    m_confirmation->setValue(task.requiresConfirmation ? u"Required"_s : u"Not needed"_s);
    m_confirmation->setSystemImage(task.requiresConfirmation ? u"hand.raised.fill"_s : u"checkmark.circle.fill"_s);
    // Two tools named "a" and "b" read "a, b"; no tools give an empty value.
    m_tools->setValue(task.requiredTools.join(u", "_s));
    setSteps(task.steps);
    m_expected->setText(u"Expected result: "_s + task.expectedResult);
    m_fallback->setText(u"Fallback: "_s + task.fallback);
}

// Steps are told apart by their place, so equal texts each get their line.
void PlanSummaryCard::setSteps(const QStringList &steps)
{
    // Only one of the two loops runs in a call. Going from 5 lines to 3 drops the last two here;
    // going from 3 to 5 skips this loop and adds two below.
    while (m_stepLines.size() > steps.size()) {
        StepLine line = m_stepLines.takeLast();
        m_steps->removeWidget(line.row);
        // Deleting the row also deletes its layout, badge and text, which are its children. The
        // line was taken out of m_stepLines first, so no dangling pointers stay in the list.
        delete line.row;
    }
    while (m_stepLines.size() < steps.size()) {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto *badge = new StepBadge;
        ElidingLabel *text = captionLabel(ColorRole::secondary);
        layout->addWidget(badge, 0, Qt::AlignTop);
        layout->addWidget(text, 1, Qt::AlignTop);
        m_steps->addWidget(row);
        m_stepLines.append({row, badge, text});
    }
    // The counts now match, so one index serves both lists. Kept lines are rewritten too, since
    // their text may have changed; index 0 gets the number 1.
    for (qsizetype i = 0; i < steps.size(); ++i) {
        m_stepLines[i].badge->setNumber(QString::number(i + 1));
        m_stepLines[i].text->setText(steps[i]);
    }
}

QList<std::pair<QString, QString>> PlanSummaryCard::shownSteps() const
{
    QList<std::pair<QString, QString>> shown;
    for (const StepLine &line : m_stepLines)
        shown.append({line.badge->number(), line.text->text()});
    return shown;
}

} // namespace tavro
