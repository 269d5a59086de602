/*
 * Replaces Qt's accessibility interface for combo boxes and gives names to scroll areas. A factory
 * registered with QAccessible builds the replacement when an interface is first asked for. Both
 * ways of making a picker register that factory before the combo box's constructor runs.
 */
#include "views/components/AccessibleNames.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QScrollBar>

namespace tavro {

namespace {

using namespace Qt::Literals::StringLiterals;

// A combo box as a screen reader meets it: named by its name, its choice as its value, the
// list of choices as its one child, opened by its press.
class PickerInterface final : public QAccessibleWidget {
public:
    explicit PickerInterface(QComboBox *picker) : QAccessibleWidget(picker, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override
    {
        // Only the value is answered here; the name goes to the base class, which reads the
        // widget's accessible name.
        if (kind == QAccessible::Value)
            return picker()->currentText();
        return QAccessibleWidget::text(kind);
    }

    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(picker()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Has to mirror child(): the popup's view is index 0, and anything else, null included, is
        // not a child.
        return child && child->object() == picker()->view() ? 0 : -1;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        // Read from the view at each query, so no open or closed flag has to be kept in step with
        // the popup.
        state.expanded = picker()->view()->isVisible();
        state.collapsed = !state.expanded;
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // A disabled picker does not offer to open its list.
        if (picker()->isEnabled())
            names.prepend(showMenuAction());
        return names;
    }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction() || action == pressAction())
            picker()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    // The cast holds because the constructor accepts nothing but a QComboBox.
    QComboBox *picker() const { return static_cast<QComboBox *>(widget()); }
};

QAccessibleInterface *pickerInterface(const QString &className, QObject *object)
{
    // Qt asks with the object's class name and then with those of its base classes, so a subclass
    // of QComboBox also arrives here under this name. Null leaves the object to other factories.
    if (className != "QComboBox"_L1)
        return nullptr;
    auto *picker = qobject_cast<QComboBox *>(object);
    return picker ? new PickerInterface(picker) : nullptr;
}

// Made before the first picker: an interface, once made, stays with its widget.
void useNamedPickers()
{
    // The static's initialiser runs once, however many pickers are made.
    static const bool installed = [] {
        QAccessible::installFactory(pickerInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

QWidget *withNamedPickers(QWidget *parent)
{
    // The call is evaluated as a constructor argument, and therefore before the base class is
    // built.
    useNamedPickers();
    return parent;
}

void nameScrollArea(QAbstractScrollArea *area, const QString &name)
{
    area->setAccessibleName(name);
    area->verticalScrollBar()->setAccessibleName(name);
    area->horizontalScrollBar()->setAccessibleName(name);
}

QComboBox *newPicker(const QString &accessibleName, QWidget *parent)
{
    useNamedPickers();
    auto *picker = new QComboBox(parent);
    picker->setAccessibleName(accessibleName);
    return picker;
}

} // namespace tavro
