/*
 * Keeps a card in step with the model's queue of waiting prompts. A change of queuedPrompts runs
 * sync(), which sets the count, the empty notice and the rows from the same list. Clicks go the
 * other way: a row signals with its entry, the card calls the model, and the display changes only
 * when the model reports the new queue.
 */
#include "views/tabs/tasks/PromptQueueCard.h"

#include "AppModel.h"
#include "views/components/ElidingLabel.h"
#include "views/components/EmptyStateCard.h"
#include "views/components/ModelBinder.h"
#include "views/tabs/tasks/PromptQueueRow.h"
#include "views/components/SectionHeader.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

// The rows stand in the card's own stack, after the header and the empty card.
PromptQueueCard::PromptQueueCard(AppModel &model, QWidget *parent)
    : SettingsCard(parent), m_model(model), m_count(new ElidingLabel),
      m_empty(new EmptyStateCard(
          u"text.line.first.and.arrowtriangle.forward"_s, u"Nothing queued"_s,
          u"If you type while Tavro is working, your next command will appear here instead of being lost."_s)),
      m_rows(
          body(), [](const PromptQueueEntry &e) { return e.id; },
          [this](const PromptQueueEntry &e) {
              // The connections are made once, when the row is created. A refill through
              // setEntry() keeps them, and the row then signals with its new entry.
              auto *row = new PromptQueueRow(e);
              connect(row, &PromptQueueRow::promoteRequested, this,
                      [this](const PromptQueueEntry &entry) { m_model.promoteQueuedPrompt(entry); });
              connect(row, &PromptQueueRow::removeRequested, this,
                      [this](const PromptQueueEntry &entry) { m_model.removeQueuedPrompt(entry); });
              return row;
          },
          [](PromptQueueRow *row, const PromptQueueEntry &e) { row->setEntry(e); }, 2)
{
    m_count->setTextStyle(TextStyle::caption, QFont::DemiBold);
    m_count->setTextColor(NamedColor::orange);
    m_count->setMaximumLines(1);
    // The count keeps the width of its text, and the section header takes the rest of the line.
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(
        new SectionHeader(u"Prompt Queue"_s, u"New commands wait here while Tavro is thinking or working."_s), 1,
        Qt::AlignVCenter);
    header->addWidget(m_count, 0, Qt::AlignVCenter);
    // The header is item 0 of the stack and the empty card item 1, which is why m_rows is given 2
    // as its starting place. Another item put before the rows needs that number raised.
    body()->addLayout(header);
    body()->addWidget(m_empty);

    ModelBinder<AppModel> bind(&m_model, this);
    bind.on({AppModel::Field::queuedPrompts}, [this] { sync(); });
}

void PromptQueueCard::sync()
{
    const QList<PromptQueueEntry> &queue = m_model.queuedPrompts();
    const bool empty = queue.isEmpty();
    setVisibleIfChanged(m_count, !empty);
    setTextIfChanged(m_count, QString::number(queue.size()) + u" queued"_s);
    setVisibleIfChanged(m_empty, empty);
    m_rows.sync(queue);
}

} // namespace tavro
