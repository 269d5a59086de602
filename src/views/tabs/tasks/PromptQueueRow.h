#pragma once

#include "models/PromptQueueEntry.h"
#include "views/components/InnerTile.h"

namespace tavro {

class ElidingLabel;
class StyledButton;

// One waiting request: its text, the time it was queued, and the buttons that move it to
// the front and remove it. The buttons only signal; the card calls the model.
class PromptQueueRow : public InnerTile {
    Q_OBJECT
public:
    explicit PromptQueueRow(const PromptQueueEntry &entry, QWidget *parent = nullptr);

    void setEntry(const PromptQueueEntry &entry);
    const PromptQueueEntry &entry() const { return m_entry; }

    // The time of day alone, in the user's short time format.
    static QString queuedTimeText(const QDateTime &queuedAt);

    ElidingLabel *textLabel() const { return m_text; }
    ElidingLabel *timeLabel() const { return m_time; }
    StyledButton *promoteButton() const { return m_promote; }
    StyledButton *removeButton() const { return m_remove; }

Q_SIGNALS:
    void promoteRequested(const tavro::PromptQueueEntry &entry);
    void removeRequested(const tavro::PromptQueueEntry &entry);

private:
    PromptQueueEntry m_entry;
    ElidingLabel *m_text;
    ElidingLabel *m_time;
    StyledButton *m_promote;
    StyledButton *m_remove;
};

} // namespace tavro
