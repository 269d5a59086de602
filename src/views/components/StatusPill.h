#pragma once

#include "models/AppStatus.h"
#include "views/components/ViewColor.h"

#include <QWidget>

namespace tavro {

// The assistant's status capsule: a dot and the status word on a light wash of its colour.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    explicit StatusPill(AppStatus status = AppStatus::idle, QWidget *parent = nullptr);

    void setStatus(AppStatus status);
    AppStatus status() const { return m_status; }

    static NamedColor color(AppStatus status);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppStatus m_status;
};

} // namespace tavro
