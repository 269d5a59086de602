#pragma once

#include <QString>

class QAbstractScrollArea;
class QComboBox;
class QWidget;

namespace tavro {

// A picker (a combo box) that screen readers call by what it is, its accessible name, with
// the choice it shows as its value. Qt on Linux names a combo box by its current text, so
// "Provider" would be read as "OpenAI". Every picker of the views is made here.
QComboBox *newPicker(const QString &accessibleName = {}, QWidget *parent = nullptr);

// For a picker class of its own, whose base must be made after this is in place: its
// constructor passes its parent through, as in QComboBox(withNamedPickers(parent)).
QWidget *withNamedPickers(QWidget *parent);

// Names a scrolling area, and its scroll bars after it, for screen readers: "Inspector",
// read with the bar's role as "Inspector scroll bar".
void nameScrollArea(QAbstractScrollArea *area, const QString &name);

} // namespace tavro
