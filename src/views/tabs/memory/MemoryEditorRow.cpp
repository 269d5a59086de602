/*
 * Edits one memory and sends the result to the model on Save, or asks the model to delete it. The
 * kept copy follows the model through setMemory, while the field and picker follow the user, so
 * Save passes both the entry as last synced and the values entered here.
 */
#include "views/tabs/memory/MemoryEditorRow.h"

#include "AppModel.h"
#include "core/DateFormats.h"
#include "core/TextUtils.h"
#include "views/components/ElidingLabel.h"
#include "views/tabs/memory/MemoryCategoryPicker.h"
#include "views/tabs/memory/MemoryEditorField.h"
#include "views/components/StyledButton.h"

#include <QHBoxLayout>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

MemoryEditorRow::MemoryEditorRow(AppModel &model, const UserMemoryEntry &memory, QWidget *parent)
    : InnerTile(0.72, parent), m_model(model), m_memory(memory), m_date(new ElidingLabel),
      m_delete(new StyledButton({}, u"trash"_s, ButtonStyle::borderless)), m_field(new MemoryEditorField),
      m_picker(new MemoryCategoryPicker), m_save(new StyledButton(u"Save"_s, {}, ButtonStyle::automatic))
{
    body()->setSpacing(8);
    m_date->setTextStyle(TextStyle::caption2);
    m_date->setTextColor(ColorRole::secondary);
    m_date->setMaximumLines(1);
    m_delete->setRole(ButtonRole::destructive);
    m_delete->setAccessibleName(u"Delete memory"_s);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_date, 1, Qt::AlignVCenter);
    top->addWidget(m_delete, 0, Qt::AlignVCenter);
    body()->addLayout(top);
    body()->addWidget(m_field);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(m_picker, 0, Qt::AlignVCenter);
    bottom->addStretch(1);
    bottom->addWidget(m_save, 0, Qt::AlignVCenter);
    body()->addLayout(bottom);

    // The buffers start from the memory as it is now.
    m_field->setPlainText(memory.text);
    // Nothing in this row listens to the picker; its category is read when Save is clicked.
    m_picker->setCategory(memory.category);
    setMemory(memory);

    connect(m_field, &QPlainTextEdit::textChanged, this, &MemoryEditorRow::updateSaveEnabled);
    // The model may move or remove this row while it handles the click.
    connect(m_save, &StyledButton::clicked, this, [this] {
        // Copied to the stack because a reference to m_memory would change if the model's update
        // led back to setMemory, and would dangle if this row were destroyed.
        const UserMemoryEntry memory = m_memory;
        m_model.updateMemory(memory, m_field->text(), m_picker->category());
    });
    connect(m_delete, &StyledButton::clicked, this, [this] {
        const UserMemoryEntry memory = m_memory;
        m_model.deleteMemory(memory);
    });
    // The field was filled before textChanged was connected, so the button's first state has to be
    // set by hand.
    updateSaveEnabled();
}

void MemoryEditorRow::setMemory(const UserMemoryEntry &memory)
{
    m_memory = memory;
    m_date->setText(format::abbreviatedDateTime(memory.createdAt));
}

void MemoryEditorRow::updateSaveEnabled()
{
    // White space alone counts as empty. Only this test trims: the text goes to updateMemory just
    // as it was typed.
    m_save->setEnabled(!text::trimmed(m_field->text()).isEmpty());
}

} // namespace tavro
