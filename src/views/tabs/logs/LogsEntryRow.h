#pragma once

#include "models/LocalLogEntry.h"

#include <QWidget>

class QLabel;

namespace tavro {

class ElidingLabel;

// One line of the action log: its time of day in a fixed column, the message selectable
// and wrapping beside it, and a divider below.
class LogsEntryRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTimeWidth = 82;

    explicit LogsEntryRow(const LocalLogEntry &entry, QWidget *parent = nullptr);

    void setEntry(const LocalLogEntry &entry);

    ElidingLabel *timeLabel() const { return m_time; }
    QLabel *messageLabel() const { return m_message; }

private:
    ElidingLabel *m_time;
    QLabel *m_message;
};

} // namespace tavro
