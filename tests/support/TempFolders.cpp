/*
 * Creates the three folders on disk before giving out their paths, so code under test can write
 * there without making them first.
 */
#include "support/TempFolders.h"

#include <QDir>

namespace tavro::test {

TempFolders::TempFolders()
{
    const QDir root(m_root.path());
    for (const char *name : {"Documents", "support", "tmp"})
        root.mkpath(QString::fromLatin1(name));
    documentsFolder = root.filePath(QStringLiteral("Documents"));
    applicationSupportFolder = root.filePath(QStringLiteral("support"));
    temporaryFolder = root.filePath(QStringLiteral("tmp"));
}

} // namespace tavro::test
