#pragma once

#include <QList>
#include <QUrl>

class QMimeData;

namespace tavro {

// The existing local files a drop carries, as addresses or as text (one path or file
// address a line, as file managers and terminals drag them); folders, web addresses and
// missing files are left out.
QList<QUrl> droppedFiles(const QMimeData &data);

} // namespace tavro
