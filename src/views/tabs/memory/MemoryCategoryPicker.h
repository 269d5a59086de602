#pragma once

#include "models/UserMemoryEntry.h"

#include <QComboBox>

namespace tavro {

// A pop-up of the five memory categories, in their fixed order, named "Category" for screen
// readers. `picked` comes from the user only; setCategory from the program never emits it.
class MemoryCategoryPicker : public QComboBox {
    Q_OBJECT
public:
    explicit MemoryCategoryPicker(QWidget *parent = nullptr);

    UserMemoryEntry::Category category() const;
    void setCategory(UserMemoryEntry::Category category);

Q_SIGNALS:
    void picked(tavro::UserMemoryEntry::Category category);
};

} // namespace tavro
