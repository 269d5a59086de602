/*
 * Shows the model's first few readiness items as a row of chips, below a button that asks for the
 * Settings tab through a signal. A change to one of the bound model fields runs the sync, which
 * matches items to chips by id, so a chip that stays is updated in place through setItem.
 */
#include "views/chat/SetupCard.h"

#include "AppModel.h"
#include "views/components/ElidingLabel.h"
#include "views/components/ModelBinder.h"
#include "views/components/StatusDot.h"
#include "views/components/StyledButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

ReadinessChip::ReadinessChip(const ReadinessItem &item, QWidget *parent)
    : RoundedPanel(ViewColor(ColorRole::controlBackground).opacity(0.92), 8, parent), m_item(item),
      m_dot(new StatusDot(StatusDot::color(item.state))), m_title(new ElidingLabel(item.title)),
      m_detail(new ElidingLabel(item.detail))
{
    // The chips of a row share its width equally, whatever their texts.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Ignored keeps the widths of the texts out of the layout, and the equal stretch divides what
    // is left: three chips in a row 316 wide, with two gaps of 8, get 100 each.
    policy.setHorizontalStretch(1);
    setSizePolicy(policy);
    m_dot->setFixedSize(7, 7);
    m_title->setTextStyle(TextStyle::caption2, QFont::DemiBold);
    m_title->setMaximumLines(1);
    m_detail->setTextStyle(TextStyle::caption2);
    m_detail->setTextColor(ColorRole::secondary);
    m_detail->setMaximumLines(1);

    // The dot and the labels were made without a parent; this layout hands them to the chip, which
    // deletes them with itself.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9, 7, 9, 7);
    row->setSpacing(6);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(m_title);
    column->addWidget(m_detail);
    row->addLayout(column, 1);
}

void ReadinessChip::setItem(const ReadinessItem &item)
{
    m_item = item;
    m_dot->setColor(StatusDot::color(item.state));
    setTextIfChanged(m_title, item.title);
    setTextIfChanged(m_detail, item.detail);
}

SetupCard::SetupCard(AppModel &model, QWidget *parent)
    : TintedCard(ColorRole::accent, u"sparkles"_s, u"Finish setup"_s,
                 u"Connect a provider, choose a model, then test it once. Tavro will feel much less mysterious "
                 u"after that."_s,
                 parent),
      m_model(model), m_openSettings(new StyledButton(u"Open Settings"_s, {}, ButtonStyle::borderedProminent)),
      m_row(new QHBoxLayout)
{
    setObjectName(u"setupCard"_s);
    header()->addWidget(m_openSettings, 0, Qt::AlignTop);
    connect(m_openSettings, &QAbstractButton::clicked, this, [this] { Q_EMIT tabRequested(PanelTab::settings); });
    m_row->setSpacing(8);
    stack()->addLayout(m_row);
    // Has to exist before the binding below, whose callback dereferences it.
    m_chips = std::make_unique<KeyedRows<ReadinessItem, QString, ReadinessChip>>(
        m_row, [](const ReadinessItem &item) { return item.id; },
        [this](const ReadinessItem &item) { return new ReadinessChip(item, this); },
        [](ReadinessChip *chip, const ReadinessItem &item) { chip->setItem(item); });

    // The fields the readiness rows are computed from.
    using F = AppModel::Field;
    ModelBinder<AppModel> bind(&m_model, this);
    // mid returns what there is when the model has fewer than three items, so the length needs no
    // check.
    bind.on({F::apiKeyStatus, F::providerConfig, F::providerTestStatus, F::voiceConfig, F::voiceAPIKeyStatus,
             F::computerControlStatus},
            [this] { m_chips->sync(m_model.readinessItems().mid(0, kShownItems)); });
}

SetupCard::~SetupCard() = default;

} // namespace tavro
