/*
 * Checks starting at login on two levels: the service that switches it on and off, and the Linux
 * version that does so by writing a .desktop file into the autostart folder. The service passes
 * each request and each error on unchanged, which a fake login item shows. The Linux tests use a
 * temporary home and look at the file itself, and there the status follows from whether the
 * program and the entry exist. A failed write must leave an earlier entry as it was.
 */
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/XdgLoginItem.h"
#include "services/LaunchAtLoginService.h"

#include "support/FakeLoginItem.h"
#include "support/FileSizeLimit.h"
#include "support/Files.h"
#include "support/TempHome.h"

#include <QFile>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tavro {
namespace {

TEST(LaunchAtLoginServiceTest, SwitchesAndPassesTheSystemErrorOn)
{
    test::FakeLoginItem item;
    LaunchAtLoginService service(item);
    ASSERT_TRUE(service.setEnabled(true).has_value());
    EXPECT_EQ(service.status(), LoginItemStatus::enabled);
    ASSERT_TRUE(service.setEnabled(false).has_value());
    // Both requests reached the item once each and in order.
    EXPECT_EQ(item.calls, (QList<bool>{true, false}));

    item.failure = LoginItemError{u"Operation not permitted"_s};
    const auto failed = service.setEnabled(true);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), u"Operation not permitted"_s);
}

TEST(XdgLoginItemTest, WritesAndRemovesTheAutostartEntry)
{
    test::TempHome home;
    // The test's own executable serves as the program because it is sure to exist, and registering
    // fails for a missing one.
    const QString program = QCoreApplication::applicationFilePath();
    XdgLoginItem item(program);
    EXPECT_EQ(item.entryPath(), home.filePath(u".config/autostart/org.tavro.TavroAgent.desktop"_s));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(item.unregisterItem().has_value()); // nothing to remove is fine

    ASSERT_TRUE(item.registerItem().has_value());
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    // The entry is read back with the parser used for installed applications, so it has to be a
    // valid desktop file and not just some text.
    const auto entry = DesktopEntries::parse(item.entryPath(), u"org.tavro.TavroAgent.desktop"_s);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, u"Tavro Agent"_s);
    ASSERT_TRUE(item.registerItem().has_value()); // registering twice replaces the entry
    // Hidden files are counted too, so a temporary file left beside the entry would show up here.
    EXPECT_EQ(QFileInfo(item.entryPath()).dir().entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(test::fileMode(item.entryPath()), 0600u);

    ASSERT_TRUE(item.unregisterItem().has_value());
    EXPECT_FALSE(QFile::exists(item.entryPath()));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

TEST(XdgLoginItemTest, ReportsAMissingProgramAndAnUnwritableFolder)
{
    test::TempHome home;
    XdgLoginItem missing(home.filePath(u"no-such-program"_s));
    // A missing program is reported as notFound, not as notRegistered, even before anything is
    // registered.
    EXPECT_EQ(missing.status(), LoginItemStatus::notFound);
    const auto notFound = missing.registerItem();
    ASSERT_FALSE(notFound.has_value());
    EXPECT_FALSE(notFound.error().message().isEmpty());

    // A file where the autostart folder should be.
    QFile blocker(home.filePath(u"blocked"_s));
    // A plain file in the path stops the folder from being created even for root, whom missing
    // write permission would not stop.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    XdgLoginItem blocked(QCoreApplication::applicationFilePath(), home.filePath(u"blocked/autostart"_s));
    EXPECT_FALSE(blocked.registerItem().has_value());
}

// A full disk used to leave an empty entry behind a success.
TEST(XdgLoginItemTest, AnEntryThatDoesNotFitFailsAndKeepsTheOldOne)
{
    test::TempHome home;
    XdgLoginItem item(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(item.registerItem().has_value());
    const QByteArray before = test::readFile(item.entryPath());
    // Declared outside the block so that the result can be checked after the size limit has gone
    // out of scope.
    std::expected<void, LoginItemError> again;
    {
        // The line "[Desktop Entry]" with its newline already takes up 16 characters, so no
        // complete entry can fit.
        test::FileSizeLimit full(16);
        ASSERT_TRUE(full.isActive());
        again = item.registerItem();
    }
    ASSERT_FALSE(again.has_value());
    // EFBIG is the system's error for writing past the file size limit, and its text has to reach
    // the caller.
    EXPECT_EQ(again.error().message(), qt_error_string(EFBIG));
    // The old text is still complete, so the new one cannot have been written straight over it.
    EXPECT_EQ(test::readFile(item.entryPath()), before);
    EXPECT_EQ(QFileInfo(item.entryPath()).dir().entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
}

TEST(XdgLoginItemTest, QuotesTheProgramForTheExecLine)
{
    // Two layers of escaping add up. Quoting puts a backslash before $, a double quote or a
    // backslash, and the file format then doubles each backslash. So $ gets two backslashes before
    // it and a single backslash becomes four, each written twice again in these C++ literals. A
    // space only needs the quotes, and % is doubled because Exec uses it for field codes.
    struct Case {
        QString argument;
        QString exec;
    } cases[] = {
        {u"/usr/bin/tavro"_s, u"/usr/bin/tavro"_s},
        {u"/opt/My Apps/tavro"_s, u"\"/opt/My Apps/tavro\""_s},
        {u"/opt/50%/tavro"_s, u"/opt/50%%/tavro"_s},
        {u"/opt/$x\"q/tavro"_s, u"\"/opt/\\\\$x\\\\\"q/tavro\""_s},
        {u"/opt/back\\slash"_s, u"\"/opt/back\\\\\\\\slash\""_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XdgLoginItem::execArgument(c.argument), c.exec) << c.argument.toStdString();
}

} // namespace
} // namespace tavro
