/*
 * Offers the model's skill cards as a sideways row of buttons, each of which submits its card's
 * prompt when clicked. A change of the cards runs sync, which updates the buttons, measures the
 * tallest into m_cardsHeight and calls fitRow; a resize calls fitRow alone and reuses that height.
 * fitRow sizes the scroll area to whole cards and ends in snapToCard, which also runs when a drag
 * of the scroll bar is released.
 */
#include "views/chat/SkillStripView.h"

#include "AppModel.h"
#include "views/components/AccessibleNames.h"
#include "views/components/ElidingLabel.h"
#include "views/components/ModelBinder.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

const QString SkillButton::futurePermissionNotice =
    u"That skill needs screen-reading permission and the Accessibility tool layer. I can explain the plan now, but I "
    u"will not inspect your screen in this build."_s;

SkillButton::SkillButton(AppModel &model, const SkillCard &card, QWidget *parent)
    : CardButton(ViewColor(ColorRole::controlBackground).opacity(0.82), 10, new QVBoxLayout, parent), m_model(model),
      m_card(card), m_symbol(new SymbolView(card.systemImage, 16, ColorRole::accent)),
      m_title(new ElidingLabel(card.title)), m_subtitle(new ElidingLabel(card.subtitle))
{
    setFixedWidth(kWidth);
    // The cast holds only while the constructor passes CardButton a QVBoxLayout above and that
    // stays the button's layout.
    auto *stack = static_cast<QVBoxLayout *>(layout());
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(8);

    auto *tile = new RoundedPanel(ViewColor(ColorRole::accent).opacity(0.12), 7);
    tile->setFixedSize(28, 28);
    auto *tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    m_symbol->setWeight(QFont::DemiBold);
    tileLayout->addWidget(m_symbol, 0, Qt::AlignCenter);
    stack->addWidget(tile, 0, Qt::AlignLeading);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title->setTextStyle(TextStyle::caption, QFont::DemiBold);
    m_subtitle->setTextStyle(TextStyle::caption2);
    m_subtitle->setTextColor(ColorRole::secondary);
    m_subtitle->setMaximumLines(1);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    stack->addLayout(texts);
    stack->addStretch(1);
    // Repeats the symbol and texts given above, but also sets the button's own text and tool tip,
    // which nothing else here does.
    setCard(card);

    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy, so that a setCard arriving while the model handles the click cannot change which
        // prompt is submitted.
        const SkillCard tapped = m_card;
        // The notice only precedes the prompt: there is no return here, and the prompt is
        // submitted either way.
        if (tapped.requiresFuturePermission)
            m_model.appendAssistant(futurePermissionNotice, false);
        m_model.submitUserText(tapped.prompt, {});
    });
}

void SkillButton::setCard(const SkillCard &card)
{
    m_card = card;
    m_symbol->setSymbol(card.systemImage);
    setTextIfChanged(m_title, card.title);
    setTextIfChanged(m_subtitle, card.subtitle);
    setText(card.title);
    setToolTip(card.prompt);
}

SkillStripView::SkillStripView(AppModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_scroll(new QScrollArea(this)), m_content(new QWidget),
      m_row(new QHBoxLayout(m_content))
{
    setObjectName(u"skillStrip"_s);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);
    auto *title = new ElidingLabel(u"Quick skills"_s);
    title->setTextStyle(TextStyle::caption, QFont::DemiBold);
    title->setTextColor(ColorRole::secondary);
    stack->addWidget(title);

    m_scroll->setFrameShape(QFrame::NoFrame);
    // Its buttons are the stops; the strip scrolls to the one Tab reaches.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    nameScrollArea(m_scroll, u"Quick skills"_s);
    // Shown or not as the row is laid out (fitRow), not a turn of the event loop later.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    bar->setSingleStep(SkillButton::kWidth + kSpacing);
    connect(bar, &QScrollBar::sliderReleased, this, &SkillStripView::snapToCard);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(kSpacing);
    m_row->addStretch(1);
    m_scroll->setWidget(m_content);
    stack->addWidget(m_scroll, 0, Qt::AlignLeading);

    m_buttons = std::make_unique<KeyedRows<SkillCard, QString, SkillButton>>(
        m_row, [](const SkillCard &card) { return card.id; },
        [this](const SkillCard &card) { return new SkillButton(m_model, card, m_content); },
        [](SkillButton *button, const SkillCard &card) { button->setCard(card); });

    // Stays hidden until sync finds at least one card.
    hide();
    ModelBinder<AppModel> bind(&m_model, this);
    bind.on({AppModel::Field::skillCards}, [this] { sync(); });
}

SkillStripView::~SkillStripView() = default;

void SkillStripView::sync()
{
    m_buttons->sync(m_model.skillCards());
    // Every card stands at its own height; the strip is as tall as the tallest.
    int height = 0;
    for (const QString &id : m_buttons->keys())
        {
        SkillButton *button = m_buttons->row(id);
        // A button whose height depends on its width is asked at the fixed 124, as its size hint
        // may assume another width.
        height = std::max(height, button->hasHeightForWidth() ? button->heightForWidth(SkillButton::kWidth)
                                                              : button->sizeHint().height());
    }
    m_cardsHeight = height;
    fitRow();
    setVisibleIfChanged(this, !m_model.skillCards().isEmpty());
}

QSize SkillStripView::minimumSizeHint() const
{
    // fitRow gives the scroll area a fixed width, which the layout would report as the strip's
    // minimum; the strip could then widen but not be narrowed again. One card's width is the real
    // limit.
    return {SkillButton::kWidth, QWidget::minimumSizeHint().height()};
}

void SkillStripView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitRow();
}

void SkillStripView::fitRow()
{
    constexpr int step = SkillButton::kWidth + kSpacing;
    const int cards = int(m_buttons->keys().size());
    // n cards take n * 133 - 9, as the last has no gap after it, so one gap is added before
    // dividing: a width of 400 gives 409 / 133 = 3 cards and a row of 390, while 389 gives 2. The
    // inner max keeps the upper bound at 1 when there are no cards, since std::clamp needs its
    // bounds in order.
    const int fitting = std::clamp((width() + kSpacing) / step, 1, std::max(1, cards));
    const int rowWidth = fitting * step - kSpacing;
    const bool scrolls = cards > fitting;
    // The bar takes its height from the viewport, so the area grows by as much to keep the cards
    // from being cut off.
    const int barHeight = scrolls ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
    const Qt::ScrollBarPolicy policy = scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (m_scroll->horizontalScrollBarPolicy() != policy)
        m_scroll->setHorizontalScrollBarPolicy(policy);
    // The minimum is compared too: the current width may match while the fixed width set earlier
    // is still another.
    if (m_scroll->width() != rowWidth || m_scroll->minimumWidth() != rowWidth)
        m_scroll->setFixedWidth(rowWidth);
    if (m_scroll->height() != m_cardsHeight + barHeight || m_scroll->minimumHeight() != m_cardsHeight + barHeight)
        m_scroll->setFixedHeight(m_cardsHeight + barHeight);
    snapToCard();
}

void SkillStripView::snapToCard()
{
    // A drag may stop part-way into a card; the row settles on the nearest whole one.
    constexpr int step = SkillButton::kWidth + kSpacing;
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    // Adding half a step (66) rounds to the nearest multiple of 133: 199 goes back to 133, 200
    // goes on to 266. The cap keeps the result within the bar's range.
    const int snapped = std::min(bar->maximum(), (bar->value() + step / 2) / step * step);
    if (snapped != bar->value())
        bar->setValue(snapped);
}

} // namespace tavro
