#include "platform/linux/LinuxWorkspace.h"
#include "services/AutomationService.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tavro {
namespace {

// Only the entries this test writes are installed.
class LinuxWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", home.filePath(u"system-share"_s).toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_DATA_DIRS", m_savedDirs); }

    QString install(const QString &fileId, const QByteArray &fields, const QString &folder = u".local/share"_s)
    {
        const QString path = home.filePath(folder + u"/applications/"_s + fileId);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nExec=true\n" + fields);
        return path;
    }

    test::TempHome home;
    QByteArray m_savedDirs;
};

TEST_F(LinuxWorkspaceTest, ResolvesNamesAndIdentifiersToEntries)
{
    const QString calc = install(u"org.example.Calculator.desktop"_s, "Name=Calculator\nStartupWMClass=calc\n");
    const QString system = install(u"editor.desktop"_s, "Name=Text Editor\n", u"system-share"_s);
    LinuxWorkspace workspace([] { return QString(); });
    EXPECT_EQ(workspace.applicationLocation(u"calculator"_s), calc);
    EXPECT_EQ(workspace.applicationLocation(u"org.example.Calculator"_s), calc);
    EXPECT_EQ(workspace.applicationLocation(u"CALC"_s), calc);
    EXPECT_EQ(workspace.applicationLocation(u"text editor"_s), system);
    EXPECT_FALSE(workspace.applicationLocation(u"Calculator.app"_s).has_value());
    EXPECT_FALSE(workspace.applicationLocation(Workspace::safariIdentifier).has_value());
    EXPECT_TRUE(workspace.fileExists(calc));
    EXPECT_FALSE(workspace.fileExists(calc + u".missing"_s));
}

TEST_F(LinuxWorkspaceTest, BrowsersFollowTheFixedMapping)
{
    const QString chromium = install(u"chromium.desktop"_s, "Name=Chromium\n");
    const QString browser = install(u"web-browser.desktop"_s, "Name=Web\n");
    LinuxWorkspace workspace([] { return u"web-browser.desktop"_s; });
    EXPECT_EQ(workspace.applicationLocation(Workspace::safariIdentifier), browser);
    EXPECT_EQ(workspace.applicationLocation(Workspace::chromeIdentifier), chromium);

    const QString chrome = install(u"google-chrome.desktop"_s, "Name=Google Chrome\n");
    EXPECT_EQ(workspace.applicationLocation(Workspace::chromeIdentifier), chrome);

    AutomationService automation(workspace);
    EXPECT_FALSE(automation.openApplication(u"No Such Program Here"_s).has_value());
}

} // namespace
} // namespace tavro
