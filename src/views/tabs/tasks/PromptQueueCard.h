/*
 * Declares a card that mirrors the model's prompt queue, with accessors that reach its widgets and
 * find rows by entry id.
 */
#pragma once

#include "models/PromptQueueEntry.h"
#include "views/components/KeyedRows.h"
#include "views/tabs/tasks/PromptQueueRow.h"
#include "views/components/SettingsCard.h"

#include <QUuid>

namespace tavro {

class AppModel;
class ElidingLabel;
class EmptyStateCard;

// The requests waiting for the running task, in queue order, with their count.
class PromptQueueCard : public SettingsCard {
    Q_OBJECT
public:
    explicit PromptQueueCard(AppModel &model, QWidget *parent = nullptr);

    ElidingLabel *countLabel() const { return m_count; }
    EmptyStateCard *emptyCard() const { return m_empty; }
    PromptQueueRow *row(const QUuid &id) const { return m_rows.row(id); }
    QList<QUuid> shownIDs() const { return m_rows.keys(); }

private:
    void sync();

    // Held by reference, so the model must outlive the card: both sync() and the row buttons use
    // it.
    AppModel &m_model;
    ElidingLabel *m_count;
    EmptyStateCard *m_empty;
    KeyedRows<PromptQueueEntry, QUuid, PromptQueueRow> m_rows;
};

} // namespace tavro
