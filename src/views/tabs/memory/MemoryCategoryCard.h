#pragma once

#include "models/UserMemoryEntry.h"
#include "views/components/KeyedRows.h"
#include "views/tabs/memory/MemoryEditorRow.h"
#include "views/components/SettingsCard.h"

#include <QUuid>

namespace tavro {

class AppModel;

// The memories of one category under its label, newest first, one editor row each. Rows
// are keyed by the memory's identity, so other memories coming and going leave a row's
// buffers alone.
class MemoryCategoryCard : public SettingsCard {
    Q_OBJECT
public:
    MemoryCategoryCard(AppModel &model, UserMemoryEntry::Category category, QWidget *parent = nullptr);

    UserMemoryEntry::Category category() const { return m_category; }
    // The memories of this category, in the model's order; hidden while there are none.
    void sync(const QList<UserMemoryEntry> &memories);

    MemoryEditorRow *row(const QUuid &id) const { return m_rows.row(id); }
    QList<QUuid> shownIDs() const { return m_rows.keys(); }

private:
    AppModel &m_model;
    UserMemoryEntry::Category m_category;
    KeyedRows<UserMemoryEntry, QUuid, MemoryEditorRow> m_rows;
};

} // namespace tavro
