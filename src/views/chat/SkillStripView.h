#pragma once

#include "models/SkillCard.h"
#include "views/components/KeyedRows.h"
#include "views/chat/OnboardingCard.h"

#include <QWidget>

#include <memory>

class QHBoxLayout;
class QScrollArea;

namespace tavro {

class AppModel;
class ElidingLabel;
class SymbolView;

// One quick skill: its symbol tile, title and subtitle, 124 wide. A tap submits the
// card's prompt like typed text, after a notice when the skill needs a permission the
// assistant does not offer yet.
class SkillButton final : public CardButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 124;
    static const QString futurePermissionNotice;

    SkillButton(AppModel &model, const SkillCard &card, QWidget *parent = nullptr);

    void setCard(const SkillCard &card);
    const SkillCard &card() const { return m_card; }

private:
    AppModel &m_model;
    SkillCard m_card;
    SymbolView *m_symbol;
    ElidingLabel *m_title;
    ElidingLabel *m_subtitle;
};

// "Quick skills": one button per skill card, in a row that scrolls sideways.
class SkillStripView final : public QWidget {
    Q_OBJECT
public:
    explicit SkillStripView(AppModel &model, QWidget *parent = nullptr);
    ~SkillStripView() override;

    QList<QString> buttonOrder() const { return m_buttons->keys(); }
    SkillButton *button(const QString &id) const { return m_buttons->row(id); }

private:
    void sync();

    AppModel &m_model;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QHBoxLayout *m_row;
    std::unique_ptr<KeyedRows<SkillCard, QString, SkillButton>> m_buttons;
};

} // namespace tavro
