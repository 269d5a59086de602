#pragma once

#include "views/components/RoundedPanel.h"

class QVBoxLayout;

namespace tavro {

// The container of every card on the management screens: the content padded 14, across
// the whole width available, on the control background, rounded 10. Content goes into
// body(), a leading-aligned vertical stack spaced 12.
class SettingsCard : public RoundedPanel {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget *parent = nullptr);

    QVBoxLayout *body() const { return m_body; }
    void addWidget(QWidget *widget);

private:
    QVBoxLayout *m_body;
};

} // namespace tavro
