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

// "Quick skills": one button per skill card, in a row that scrolls sideways. The row shows
// only whole cards, as many as fit, and moves a whole card at a time; a scroll bar shows
// when more cards wait beyond its end.
class SkillStripView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 9;

    explicit SkillStripView(AppModel &model, QWidget *parent = nullptr);
    ~SkillStripView() override;

    QList<QString> buttonOrder() const { return m_buttons->keys(); }
    SkillButton *button(const QString &id) const { return m_buttons->row(id); }
    QScrollArea *row() const { return m_scroll; }

    // The row fits itself to the width it is given, down to a single card.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    // Fits the row to the whole cards the width holds, and its height to the cards and,
    // when some are out of sight, the scroll bar.
    void fitRow();
    void snapToCard();

    int m_cardsHeight = 0;

    AppModel &m_model;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QHBoxLayout *m_row;
    std::unique_ptr<KeyedRows<SkillCard, QString, SkillButton>> m_buttons;
};

} // namespace tavro
