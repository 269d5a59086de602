#pragma once

#include "AppModel.h"
#include "models/ReadinessItem.h"
#include "views/components/KeyedRows.h"
#include "views/components/ModelBinder.h"
#include "views/components/SymbolTextRow.h"

#include <QWidget>

#include <memory>

namespace tavro {

class ElidingLabel;

// One check of the setup checklist: its state's symbol, the title and the detail.
class ChecklistRow : public SymbolTextRow {
    Q_OBJECT
public:
    explicit ChecklistRow(const ReadinessItem &item, QWidget *parent = nullptr);

    void setItem(const ReadinessItem &item);

    static SymbolLook look(ReadinessItem::State state);
};

// "Setup checklist": six basic checks from the model's settings and statuses, and how
// many are ready out of six. Only shows.
class SetupChecklistPanel : public QWidget {
    Q_OBJECT
public:
    explicit SetupChecklistPanel(AppModel &model, QWidget *parent = nullptr);

    ElidingLabel *countLabel() const { return m_count; }
    // The row of the check with this id ("ai", "model", "mic", "speech", "accessibility", "voice").
    ChecklistRow *row(const QString &id) const { return m_rows->row(id); }
    QList<QString> rowIDs() const { return m_rows->keys(); }

private:
    ModelBinder<AppModel> m_bind;
    ElidingLabel *m_count;
    std::unique_ptr<KeyedRows<ReadinessItem, QString, ChecklistRow>> m_rows;
};

} // namespace tavro
