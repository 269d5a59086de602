/*
 * Fills a combo box in allCases order and converts between index and category, so the enum's
 * values must count up from 0 in that order.
 */
#include "views/tabs/memory/MemoryCategoryPicker.h"

#include "views/components/AccessibleNames.h"
#include "views/components/WheelGuard.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

MemoryCategoryPicker::MemoryCategoryPicker(QWidget *parent) : QComboBox(withNamedPickers(parent))
{
    setAccessibleName(u"Category"_s);
    for (UserMemoryEntry::Category category : allCases<UserMemoryEntry::Category>())
        addItem(toText(category));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    guardWheel(this);
    // Qt emits activated for a user's choice and not for setCurrentIndex, which keeps setCategory
    // silent.
    connect(this, &QComboBox::activated, this, [this](int) { Q_EMIT picked(category()); });
}

UserMemoryEntry::Category MemoryCategoryPicker::category() const
{
    // currentIndex is -1 when nothing is selected; that reads as the first category.
    const int index = std::max(0, currentIndex());
    return allCases<UserMemoryEntry::Category>()[std::size_t(index)];
}

void MemoryCategoryPicker::setCategory(UserMemoryEntry::Category category)
{
    const int index = int(category);
    if (index != currentIndex())
        setCurrentIndex(index);
}

} // namespace tavro
