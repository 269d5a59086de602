#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/XdgLoginItem.h"
#include "services/AutomationService.h"
#include "services/ClipboardService.h"

#include "support/Coro.h"
#include "support/Desktop.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tavro {
namespace {

TEST(WorkspaceDesktopTest, OpensADesktopEntryByItsName)
{
    TAVRO_REQUIRE_X_SERVER();
    if (QStandardPaths::findExecutable(u"gio"_s).isEmpty() && QStandardPaths::findExecutable(u"gtk-launch"_s).isEmpty())
        GTEST_SKIP() << "needs gio or gtk-launch";
    test::TempHome home;
    const QString marker = home.filePath(u"launched marker"_s);
    const QString entry = home.filePath(u".local/share/applications/tavro-marker-test.desktop"_s);
    QDir().mkpath(QFileInfo(entry).absolutePath());
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=Tavro Marker Test\nExec=touch "
               + XdgLoginItem::execArgument(marker).toUtf8() + "\n");
    file.close();

    LinuxWorkspace workspace([]() -> QCoro::Task<QString> { co_return QString(); });
    AutomationService automation(workspace);
    ASSERT_TRUE(test::await(automation.openApplication(u"tavro marker test"_s)).has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); })) << "the entry's command did not run";
}

TEST(WorkspaceDesktopTest, AFileManagerThatDoesNotAnswerIsLogged)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    const QString fileManager = u"org.freedesktop.FileManager1"_s;
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    ASSERT_NE(bus, nullptr);
    if (bus->isServiceRegistered(fileManager) || bus->activatableServiceNames().value().contains(fileManager))
        GTEST_SKIP() << "a file manager answers on this bus";
    test::TempHome home;
    test::LogCapture log;
    LinuxWorkspace workspace([]() -> QCoro::Task<QString> { co_return QString(); });
    (void)test::await(workspace.revealFile(home.filePath(u"note.md"_s)));
    EXPECT_TRUE(log.waitForWarning(u"tavro.workspace"_s, {u"org.freedesktop.DBus.Error.ServiceUnknown"_s}));
}

TEST(WorkspaceDesktopTest, ClipboardRoundTrip)
{
    TAVRO_REQUIRE_X_SERVER();
    QtPasteboard pasteboard;
    ClipboardService clipboard(pasteboard);
    ASSERT_TRUE(clipboard.writeText(u"  from the assistant \n"_s).has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pasteboard.plainText() == u"from the assistant"_s; }));
    EXPECT_EQ(clipboard.readText(4).value(), u"from"_s + ClipboardService::truncationNote);
}

} // namespace
} // namespace tavro
