#pragma once

#include "models/UserMemoryEntry.h"
#include "views/components/InnerTile.h"

namespace tavro {

class AppModel;
class ElidingLabel;
class MemoryCategoryPicker;
class MemoryEditorField;
class StyledButton;

// One saved memory with its own edit buffers: the text field and the category picker are
// filled from the memory once, when the row is made, and from then on follow the user only.
class MemoryEditorRow : public InnerTile {
    Q_OBJECT
public:
    MemoryEditorRow(AppModel &model, const UserMemoryEntry &memory, QWidget *parent = nullptr);

    // The memory as the model holds it now; the buffers keep what the user entered.
    void setMemory(const UserMemoryEntry &memory);
    const UserMemoryEntry &memory() const { return m_memory; }

    ElidingLabel *dateLabel() const { return m_date; }
    MemoryEditorField *field() const { return m_field; }
    MemoryCategoryPicker *picker() const { return m_picker; }
    StyledButton *saveButton() const { return m_save; }
    StyledButton *deleteButton() const { return m_delete; }

private:
    void updateSaveEnabled();

    AppModel &m_model;
    UserMemoryEntry m_memory;
    ElidingLabel *m_date;
    StyledButton *m_delete;
    MemoryEditorField *m_field;
    MemoryCategoryPicker *m_picker;
    StyledButton *m_save;
};

} // namespace tavro
