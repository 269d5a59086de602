/*
 * Checks the reading of .desktop files, from a single file's fields to the merged view over
 * several folders. Loading takes the folders in order of priority, and the first file with a given
 * id decides for that id, even when it only says that the entry is deleted. Lookups then work on
 * the merged list. The tests write real files into a temporary folder, so the applications
 * installed on the machine play no part.
 */
#include "platform/linux/DesktopEntries.h"

#include "support/Files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tavro {
namespace {

using test::writeFile;

class DesktopEntriesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString user() const { return dir.filePath(u"user"_s); }
    QString system() const { return dir.filePath(u"system"_s); }
};

TEST_F(DesktopEntriesTest, ReadsFieldsOfTheMainGroupOnly)
{
    // The German name, the second group's Name and Exec, and the spaces around an equals sign must
    // not reach the result. The file's \s is an escape that is read as a space. NoDisplay is only
    // recorded: the entry still counts as loaded.
    writeFile(system() + u"/org.example.Calc.desktop"_s,
              "# comment\n[Desktop Entry]\nType=Application\nName=Calculator\nName[de]=Rechner\n"
              "StartupWMClass = calc-main\nExec=calc\\s--new %U\nNoDisplay=true\n"
              "[Desktop Action New]\nName=Other\nExec=other\n");
    const DesktopEntries entries = DesktopEntries::load({user(), system()});
    ASSERT_EQ(entries.entries().size(), 1);
    const DesktopEntry &e = entries.entries().first();
    EXPECT_EQ(e.fileId, u"org.example.Calc.desktop"_s);
    EXPECT_EQ(e.path, system() + u"/org.example.Calc.desktop"_s);
    EXPECT_EQ(e.name, u"Calculator"_s);
    EXPECT_EQ(e.startupWMClass, u"calc-main"_s);
    EXPECT_EQ(e.exec, u"calc --new %U"_s);
    EXPECT_TRUE(e.noDisplay);
    EXPECT_FALSE(e.hidden);
}

TEST_F(DesktopEntriesTest, LooksUpByIdClassOrNameIgnoringCase)
{
    writeFile(system() + u"/org.example.Calc.desktop"_s,
              "[Desktop Entry]\nType=Application\nName=Calculator\nStartupWMClass=CalcWin\nExec=calc\n");
    // A file in a subfolder gets an id with a dash in place of the slash, so vendor/tool.desktop
    // is found as vendor-tool.
    writeFile(system() + u"/vendor/tool.desktop"_s, "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool\n");
    const DesktopEntries entries = DesktopEntries::load({system()});

    struct Case {
        QString query;
        QString fileId;
    } cases[] = {
        {u"org.example.calc"_s, u"org.example.Calc.desktop"_s},
        {u"ORG.EXAMPLE.CALC.DESKTOP"_s, u"org.example.Calc.desktop"_s},
        {u"calcwin"_s, u"org.example.Calc.desktop"_s},
        {u"calculator"_s, u"org.example.Calc.desktop"_s},
        {u"vendor-tool"_s, u"vendor-tool.desktop"_s},
        {u"TOOL"_s, u"vendor-tool.desktop"_s},
    };
    for (const Case &c : cases) {
        const auto found = entries.find(c.query);
        ASSERT_TRUE(found.has_value()) << c.query.toStdString();
        EXPECT_EQ(found->fileId, c.fileId) << c.query.toStdString();
    }
    // Only whole values match. "calc" is the Exec value and the start of another field, yet it
    // finds nothing.
    EXPECT_FALSE(entries.find(u"calc"_s).has_value());
    EXPECT_FALSE(entries.find(u""_s).has_value());
    // byName looks at the name alone, so the window class that find accepts above gives nothing
    // here.
    EXPECT_FALSE(entries.byName(u"calcwin"_s).has_value());
}

TEST_F(DesktopEntriesTest, EarlierFolderShadowsLaterAndHiddenDeletes)
{
    // Of these six files one entry is left. The user's a.desktop hides the system's, and the
    // user's hidden b.desktop removes the system's b as well. The c entry drops out because its
    // TryExec program does not exist, and d because it is a link and not an application.
    writeFile(user() + u"/a.desktop"_s, "[Desktop Entry]\nType=Application\nName=User A\nExec=a\n");
    writeFile(system() + u"/a.desktop"_s, "[Desktop Entry]\nType=Application\nName=System A\nExec=a\n");
    writeFile(user() + u"/b.desktop"_s, "[Desktop Entry]\nType=Application\nName=B\nHidden=true\n");
    writeFile(system() + u"/b.desktop"_s, "[Desktop Entry]\nType=Application\nName=B\nExec=b\n");
    writeFile(system() + u"/c.desktop"_s,
              "[Desktop Entry]\nType=Application\nName=C\nExec=c\nTryExec=/nonexistent/tavro-test-c\n");
    writeFile(system() + u"/d.desktop"_s, "[Desktop Entry]\nType=Link\nName=D\nURL=https://example.org\n");
    const DesktopEntries entries = DesktopEntries::load({user(), system()});
    ASSERT_EQ(entries.entries().size(), 1);
    EXPECT_EQ(entries.entries().first().name, u"User A"_s);
    EXPECT_FALSE(entries.byName(u"B"_s).has_value());
    EXPECT_FALSE(entries.byName(u"C"_s).has_value());
    EXPECT_FALSE(entries.byName(u"D"_s).has_value());
}

TEST(DesktopEntriesFolders, FollowTheXdgVariables)
{
    // The environment belongs to the whole process, so the values are kept here and put back at
    // the end. The check between uses EXPECT, so a failure does not skip the restoring.
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", "/tmp/tavro-home-share");
    // The relative entry is dropped, since it would depend on the current folder, and the slash at
    // the end of the last one must not be doubled in the result.
    qputenv("XDG_DATA_DIRS", "/opt/share:relative:/usr/share/");
    EXPECT_EQ(DesktopEntries::applicationFolders(),
              (QStringList{u"/tmp/tavro-home-share/applications"_s, u"/opt/share/applications"_s,
                           u"/usr/share/applications"_s}));
    qputenv("XDG_DATA_HOME", home);
    qputenv("XDG_DATA_DIRS", dirs);
}

} // namespace
} // namespace tavro
