#pragma once

#include "models/AgentTask.h"

#include <QWidget>

namespace tavro {

class AppModel;
class ElidingLabel;
class StyledButton;

// The bar above the composer for the planned task that waits for approval.
class ConfirmationBar final : public QWidget {
    Q_OBJECT
public:
    explicit ConfirmationBar(AppModel &model, QWidget *parent = nullptr);

    void setTask(const AgentTask &task);
    ElidingLabel *explanationLabel() const { return m_explanation; }
    StyledButton *cancelButton() const { return m_cancel; }
    StyledButton *confirmButton() const { return m_confirm; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppModel &m_model;
    ElidingLabel *m_explanation;
    StyledButton *m_cancel;
    StyledButton *m_confirm;
};

} // namespace tavro
