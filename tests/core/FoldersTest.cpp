/*
 * Checks that the documents and application-support folders lie inside the home set up for the
 * test, and that the temporary folder is Qt's own.
 */
#include "platform/linux/XdgFolders.h"

#include "support/TempHome.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace tavro;

namespace {

TEST(XdgFolders, NamesTheUsersFolders)
{
    test::TempHome home;
    XdgFolders folders;
    EXPECT_EQ(folders.documents(), home.filePath(QStringLiteral("Documents")));
    EXPECT_EQ(folders.applicationSupport(), home.filePath(QStringLiteral(".local/share")));
    EXPECT_EQ(folders.temporary(), QDir::tempPath());
}

} // namespace
