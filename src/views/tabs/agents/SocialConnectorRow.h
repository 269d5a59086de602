#pragma once

#include "models/SocialConnectorProfile.h"
#include "views/components/InnerTile.h"

class QLineEdit;

namespace tavro {

class AppModel;
class ElidingLabel;
class HealthRow;
class StyledButton;
class SymbolView;

// One messaging connector: its state and switch, its address and destination fields, and
// a masked secret field whose text goes only to the model's keychain save and is emptied
// at once (unless that Save is refused whole, which the row then tells). The fields are the row's own: filled from the profile when the row is made,
// never from the model afterwards, and the secret field never from anything.
class SocialConnectorRow : public InnerTile {
    Q_OBJECT
public:
    SocialConnectorRow(AppModel &model, const SocialConnectorProfile &connector, QWidget *parent = nullptr);

    // A new state of the same connector; the fields keep what the user typed.
    void setConnector(const SocialConnectorProfile &connector);
    const SocialConnectorProfile &connector() const { return m_connector; }

    static QString platformSymbol(SocialConnectorProfile::Platform platform);
    // The status and whether a secret is saved: "Needs setup • no secret saved".
    static QString stateLine(const SocialConnectorProfile &connector);

    SymbolView *platformView() const { return m_symbol; }
    ElidingLabel *nameLabel() const { return m_name; }
    ElidingLabel *stateLabel() const { return m_state; }
    ElidingLabel *notesLabel() const { return m_notes; }
    StyledButton *switchButton() const { return m_switch; }
    QLineEdit *webhookField() const { return m_webhook; }
    QLineEdit *destinationField() const { return m_destination; }
    QLineEdit *secretField() const { return m_secret; }
    StyledButton *saveButton() const { return m_save; }
    // Why the last Save was refused; hidden while it was not.
    HealthRow *refusalRow() const { return m_refusal; }

private:
    void save();

    AppModel &m_model;
    SocialConnectorProfile m_connector;
    SymbolView *m_symbol;
    ElidingLabel *m_name;
    ElidingLabel *m_state;
    ElidingLabel *m_notes;
    StyledButton *m_switch;
    QLineEdit *m_webhook;
    QLineEdit *m_destination;
    QLineEdit *m_secret;
    StyledButton *m_save;
    HealthRow *m_refusal;
};

} // namespace tavro
