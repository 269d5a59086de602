#pragma once

#include "models/ReadinessItem.h"

#include <QWidget>

class QVBoxLayout;

namespace tavro {

class ElidingLabel;
class StatusDot;


// One status line: a dot in the state's colour, the title in an 86-point column (a long
// title wraps inside it, so the details of rows under each other line up), and the detail
// on at most two lines unless told otherwise.
class HealthRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleWidth = 86;

    HealthRow(const QString &title, const QString &detail, ReadinessItem::State state, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setDetail(const QString &detail);
    void setState(ReadinessItem::State state);
    // At most this many lines of detail; 0 shows all of it (a status that says what to do).
    void setMaximumDetailLines(int lines);
    ReadinessItem::State state() const { return m_state; }

    ElidingLabel *titleLabel() const { return m_title; }
    ElidingLabel *detailLabel() const { return m_detail; }
    StatusDot *dot() const { return m_dot; }

private:
    void placeDotOnBaseline();

    StatusDot *m_dot;
    QVBoxLayout *m_dotHolder = nullptr;
    ElidingLabel *m_title;
    ElidingLabel *m_detail;
    ReadinessItem::State m_state;
};

} // namespace tavro
