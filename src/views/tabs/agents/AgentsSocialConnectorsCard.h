#pragma once

#include "models/SocialConnectorProfile.h"
#include "views/components/KeyedRows.h"
#include "views/tabs/agents/SocialConnectorRow.h"

#include <QWidget>

class QVBoxLayout;

namespace tavro {

class AppModel;
class ElidingLabel;

// The Social Connectors card's content: the status paragraph, one row per messaging
// connector, and the note on what the connectors never do.
class AgentsSocialConnectorsCard : public QWidget {
    Q_OBJECT
public:
    explicit AgentsSocialConnectorsCard(AppModel &model, QWidget *parent = nullptr);

    ElidingLabel *statusLabel() const { return m_status; }
    ElidingLabel *noteLabel() const { return m_note; }
    SocialConnectorRow *row(const QString &id) const { return m_rows.row(id); }
    QList<QString> rowKeys() const { return m_rows.keys(); }

private:
    AppModel &m_model;
    QVBoxLayout *m_stack;
    ElidingLabel *m_status;
    ElidingLabel *m_note;
    KeyedRows<SocialConnectorProfile, QString, SocialConnectorRow> m_rows;
};

} // namespace tavro
