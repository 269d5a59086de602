#pragma once

#include "models/ReadinessItem.h"
#include "views/components/KeyedRows.h"
#include "views/chat/OnboardingCard.h"
#include "views/mainwindow/PanelTab.h"
#include "views/components/RoundedPanel.h"

#include <memory>

class QHBoxLayout;

namespace tavro {

class AppModel;
class ElidingLabel;
class StatusDot;
class StyledButton;

// One readiness row as a chip: a state dot, the title and a one-line detail.
class ReadinessChip final : public RoundedPanel {
    Q_OBJECT
public:
    explicit ReadinessChip(const ReadinessItem &item, QWidget *parent = nullptr);

    void setItem(const ReadinessItem &item);
    const ReadinessItem &item() const { return m_item; }
    StatusDot *dot() const { return m_dot; }
    ElidingLabel *detailLabel() const { return m_detail; }

private:
    ReadinessItem m_item;
    StatusDot *m_dot;
    ElidingLabel *m_title;
    ElidingLabel *m_detail;
};

// "Finish setup": the first three readiness rows and a way to the Settings tab.
class SetupCard final : public TintedCard {
    Q_OBJECT
public:
    static constexpr int kShownItems = 3;

    explicit SetupCard(AppModel &model, QWidget *parent = nullptr);
    ~SetupCard() override;

    QList<QString> chipOrder() const { return m_chips->keys(); }
    ReadinessChip *chip(const QString &id) const { return m_chips->row(id); }
    StyledButton *openSettingsButton() const { return m_openSettings; }

Q_SIGNALS:
    void tabRequested(tavro::PanelTab tab);

private:
    AppModel &m_model;
    StyledButton *m_openSettings;
    QHBoxLayout *m_row;
    std::unique_ptr<KeyedRows<ReadinessItem, QString, ReadinessChip>> m_chips;
};

} // namespace tavro
