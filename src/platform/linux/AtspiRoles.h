#pragma once

#include <QString>
#include <QStringView>

namespace tavro {

// The role name the computer-control service reads for an AT-SPI role, given by its
// AT-SPI name ("push button" gives Button, "entry" and "text" give TextField). Roles
// outside the table keep their own name, joined in title case ("tool tip" gives ToolTip);
// an empty or invalid role gives the empty text.
QString roleForAtspiRoleName(QStringView atspiRoleName);

} // namespace tavro
