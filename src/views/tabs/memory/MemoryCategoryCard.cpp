/*
 * Picks one category's memories out of the full list and hands them to keyed rows, hiding the
 * whole card when none are left.
 */
#include "views/tabs/memory/MemoryCategoryCard.h"

#include "views/components/ElidingLabel.h"
#include "views/tabs/memory/MemoryEditorRow.h"
#include "views/components/ModelBinder.h"

#include <QVBoxLayout>

namespace tavro {

// An existing row is updated through setMemory, which leaves its edit buffers alone. The final 1
// matches the label, which takes index 0 of the body.
MemoryCategoryCard::MemoryCategoryCard(AppModel &model, UserMemoryEntry::Category category, QWidget *parent)
    : SettingsCard(parent), m_model(model), m_category(category),
      m_rows(
          body(), [](const UserMemoryEntry &m) { return m.id; },
          [this](const UserMemoryEntry &m) { return new MemoryEditorRow(m_model, m); },
          [](MemoryEditorRow *row, const UserMemoryEntry &m) { row->setMemory(m); }, 1)
{
    body()->setSpacing(10);
    auto *label = new ElidingLabel(toText(category));
    label->setTextStyle(TextStyle::headline);
    body()->addWidget(label);
}

void MemoryCategoryCard::sync(const QList<UserMemoryEntry> &memories)
{
    QList<UserMemoryEntry> mine;
    for (const UserMemoryEntry &memory : memories)
        if (memory.category == m_category)
            mine.append(memory);
    setVisibleIfChanged(this, !mine.isEmpty());
    // Runs for an empty list too, so a hidden card does not hold on to rows of deleted memories.
    m_rows.sync(mine);
}

} // namespace tavro
