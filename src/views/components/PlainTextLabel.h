#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tavro {

// A label that shows its text as written. Text from the user, a model, a file or a log
// goes in such a label: a QLabel left to guess would render markup in it, and an
// <img src="file:..."> would load a local file into the window.
QLabel *plainTextLabel(const QString &text = {}, QWidget *parent = nullptr);

} // namespace tavro
