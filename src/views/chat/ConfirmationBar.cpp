/*
 * Shows the task that waits for approval as a tinted strip with a warning symbol, a title, the
 * task's explanation and two buttons. setTask changes the explanation and nothing else, and the
 * bar keeps no task itself. A click therefore names no task: the model cancels or confirms
 * whichever one it holds as pending at that moment.
 */
#include "views/chat/ConfirmationBar.h"

#include "AppModel.h"
#include "views/components/ElidingLabel.h"
#include "views/components/ModelBinder.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>
#include "views/components/ViewColor.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

ConfirmationBar::ConfirmationBar(AppModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_explanation(new ElidingLabel),
      m_cancel(new StyledButton(u"Cancel"_s, {}, ButtonStyle::automatic)),
      m_confirm(new StyledButton(u"Confirm"_s, {}, ButtonStyle::borderedProminent))
{
    setObjectName(u"confirmationBar"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(new SymbolView(u"exclamationmark.triangle.fill"_s, textStyleMetrics(TextStyle::body).size,
                                  NamedColor::orange),
                   0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ElidingLabel(u"Confirm action"_s);
    title->setTextStyle(TextStyle::subheadline, QFont::DemiBold);
    title->setMaximumLines(1);
    m_explanation->setTextStyle(TextStyle::caption);
    m_explanation->setTextColor(ColorRole::secondary);
    m_explanation->setMaximumLines(2);
    texts->addWidget(title);
    texts->addWidget(m_explanation);
    // The only stretch in the row, so spare width goes to the texts and not to the symbol or the
    // buttons.
    row->addLayout(texts, 1);
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    row->addWidget(m_confirm, 0, Qt::AlignVCenter);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_model.cancelPendingTask(); });
    connect(m_confirm, &QAbstractButton::clicked, this, [this] { m_model.confirmPendingTask(); });
}

void ConfirmationBar::setTask(const AgentTask &task) { setTextIfChanged(m_explanation, task.explanation); }

void ConfirmationBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Resolved at each paint, so a changed palette needs no stored colour renewed; at 0.1 opacity
    // the window shows through.
    p.fillRect(rect(), ViewColor(NamedColor::orange).opacity(0.1).resolve(palette()));
}

} // namespace tavro
