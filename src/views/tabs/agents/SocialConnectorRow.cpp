/*
 * Shows one messaging connector as a tile and passes what the user does there to AppModel. The
 * constructor builds the widgets, fills the two address fields once and ends with setConnector(),
 * which from then on is the way new state comes in: it replaces the stored profile and refreshes
 * labels and symbols, but no field. The switch and Save go the other way, and both hand over the
 * stored profile, so the model is asked to change the one last given to setConnector().
 */
#include "views/tabs/agents/SocialConnectorRow.h"

#include "AppModel.h"
#include "views/tabs/CardParts.h"
#include "views/components/ElidingLabel.h"
#include "views/components/HealthRow.h"
#include "views/components/ModelBinder.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

// The title is not drawn; it becomes the accessible name, which still tells the field's purpose
// once typed text has replaced the placeholder.
QLineEdit *field(const QString &title, const QString &placeholder, const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(title);
    edit->setPlaceholderText(placeholder);
    edit->setFont(textFont(TextStyle::body));
    return edit;
}

} // namespace

// The widgets are made as children of the row, so Qt deletes them with it. The model is held by
// reference and has to outlive the row.
SocialConnectorRow::SocialConnectorRow(AppModel &model, const SocialConnectorProfile &connector, QWidget *parent)
    : InnerTile(parent), m_model(model), m_symbol(new SymbolView(QString(), 13, ColorRole::accent, this)),
      m_name(agents::label(TextStyle::caption, QFont::DemiBold, ColorRole::primary, 0, this)),
      m_state(agents::label(TextStyle::caption2, std::nullopt, ColorRole::secondary, 0, this)),
      m_notes(agents::label(TextStyle::caption2, std::nullopt, ColorRole::secondary, 2, this)),
      m_switch(agents::symbolButton(u"power.circle"_s, this)),
      m_webhook(field(u"Webhook URL"_s, u"Webhook URL or callback URL"_s, u"webhookField"_s, this)),
      m_destination(field(u"Allowed destination"_s, u"Allowed chat, channel, phone, or email"_s,
                          u"destinationField"_s, this)),
      m_secret(field(u"Bot token or API secret"_s, u"Bot token or API secret"_s, u"secretField"_s, this)),
      m_save(new StyledButton(u"Save"_s, u"lock.fill"_s, ButtonStyle::bordered, this)),
      m_refusal(new HealthRow(u"Not saved"_s, QString(), ReadinessItem::State::actionNeeded, this))
{
    body()->setSpacing(10);
    // The same width of 22 is asked for whatever the platform, so that symbols of different shapes
    // do not shift the texts beside them.
    m_symbol->setFrame(QSize(22, m_symbol->sizeHint().height()));
    m_switch->setObjectName(u"toggleSocialButton"_s);
    m_switch->setAccessibleName(u"Switch connector"_s);
    m_save->setObjectName(u"saveSocialButton"_s);

    // Masked, and with no input method or completion that could keep what is typed.
    m_secret->setEchoMode(QLineEdit::Password);
    m_secret->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // With this policy a right click is left to the parent widget, so the line edit's own menu
    // does not open over the secret.
    m_secret->setContextMenuPolicy(Qt::NoContextMenu);

    auto *texts = agents::stack(3);
    texts->addWidget(m_name);
    texts->addWidget(m_state);
    texts->addWidget(m_notes);
    auto *header = agents::row(10);
    // The notes can make the text block taller, so the symbol and the switch are held at its top,
    // beside the name, instead of being centred on it.
    header->addWidget(m_symbol, 0, Qt::AlignTop);
    header->addLayout(texts, 1);
    header->addWidget(m_switch, 0, Qt::AlignTop);
    body()->addLayout(header);

    auto *addresses = agents::row();
    // Equal stretch factors let the two address fields share the width evenly.
    addresses->addWidget(m_webhook, 1);
    addresses->addWidget(m_destination, 1);
    body()->addLayout(addresses);

    auto *secret = agents::row();
    secret->addWidget(m_secret, 1);
    secret->addWidget(m_save, 0, Qt::AlignVCenter);
    body()->addLayout(secret);
    m_refusal->setObjectName(u"socialRefusalRow"_s);
    m_refusal->setMaximumDetailLines(0);
    m_refusal->hide();
    body()->addWidget(m_refusal);

    // Seeded once, when the row comes on screen; later model changes leave them alone.
    m_webhook->setText(connector.webhookURL);
    m_destination->setText(connector.allowedDestination);

    // Reads m_connector at the time of the click. Capturing the constructor's argument instead
    // would keep toggling from the state the row was made with.
    connect(m_switch, &QAbstractButton::clicked, this, [this] { m_model.toggleSocialConnector(m_connector); });
    connect(m_save, &QAbstractButton::clicked, this, &SocialConnectorRow::save);

    // Comes last because it writes to the widgets set up above and gives m_connector its first
    // value.
    setConnector(connector);
}

// Leaves the refusal row alone as well as the fields: a reason on show stays through model changes
// until the next Save decides again.
void SocialConnectorRow::setConnector(const SocialConnectorProfile &connector)
{
    m_connector = connector;
    m_symbol->setSymbol(platformSymbol(connector.platform));
    m_symbol->setColor(connector.isEnabled ? ViewColor(NamedColor::green) : ViewColor(ColorRole::accent));
    setTextIfChanged(m_name, connector.displayName);
    setTextIfChanged(m_state, stateLine(connector));
    setTextIfChanged(m_notes, connector.notes);
    m_switch->setSymbol(connector.isEnabled ? u"power.circle.fill"_s : u"power.circle"_s);
}

QString SocialConnectorRow::platformSymbol(SocialConnectorProfile::Platform platform)
{
    // There is no default case, so compilers that check enum switches can point out a platform
    // added later. The return after the switch covers a value outside the enumerators.
    switch (platform) {
    case SocialConnectorProfile::Platform::telegram: return u"paperplane.fill"_s;
    case SocialConnectorProfile::Platform::whatsapp: return u"phone.bubble.left.fill"_s;
    case SocialConnectorProfile::Platform::slack: return u"number"_s;
    case SocialConnectorProfile::Platform::discord: return u"bubble.left.and.bubble.right.fill"_s;
    case SocialConnectorProfile::Platform::email: return u"envelope.fill"_s;
    }
    return u"paperplane.fill"_s;
}

QString SocialConnectorRow::stateLine(const SocialConnectorProfile &connector)
{
    // Only the botTokenSaved flag is read here, so the label tells that a secret exists without
    // holding any of it.
    return toText(connector.status) + agents::bullet() +
           (connector.botTokenSaved ? u"secret saved"_s : u"no secret saved"_s);
}

// The texts go as typed (the model trims them); the secret leaves the field at once,
// undo history included, so it cannot be brought back into the window. A Save refused
// whole stores nothing: the row says why, and the secret stays for the user to mend.
void SocialConnectorRow::save()
{
    const QString webhook = m_webhook->text();
    const QString destination = m_destination->text();
    const QString secret = m_secret->text();
    // The check gets the same webhook and secret texts as the model does below. The destination
    // takes no part in it, so a reason shown never concerns that field.
    const std::optional<AppModel::ConnectorFieldRefusal> refused = AppModel::connectorFieldRefusal(webhook, secret);
    (void)m_model.updateSocialConnector(m_connector, webhook, destination, secret);
    m_refusal->setDetail(refused ? refused->reason : QString());
    // A Save that is not refused also hides the reason left by an earlier one.
    setVisibleIfChanged(m_refusal, refused.has_value());
    if (!refused)
        m_secret->setText(QString());
}

} // namespace tavro
