/*
 * Answers each folder question by asking Qt at the time of the call, so nothing is cached between
 * calls.
 */
#include "platform/linux/XdgFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace tavro {

QString XdgFolders::documents() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString XdgFolders::applicationSupport() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString XdgFolders::temporary() const
{
    return QDir::tempPath();
}

} // namespace tavro
