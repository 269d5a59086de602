/*
 * Checks how an X11 client gets its display name from desktop entries or its window class, and
 * what the X11 input and window backends answer when they are given no display. The first test
 * writes desktop files into a temporary directory, builds the name table from them and asks
 * nameOf() about hand-made clients; the second constructs the backends with null pointers and
 * calls them directly. Neither needs an X server.
 */
#include "platform/linux/X11RunningApplications.h"
#include "platform/linux/X11WindowList.h"
#include "platform/linux/XTestInputEvents.h"

#include "support/Files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavro {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(ApplicationNames, ComeFromTheMatchingDesktopEntryElseTheWindowClass)
{
    QTemporaryDir dir;
    const auto write = [&](const QString &name, const QByteArray &content) {
        test::writeFile(dir.filePath(name), content);
    };
    write(u"org.example.Editor.desktop"_s,
          "[Desktop Entry]\nType=Application\nName=Text Editor\nStartupWMClass=ed-main\nExec=ed\n");
    write(u"firefox.desktop"_s, "[Desktop Entry]\nType=Application\nName=Firefox Web Browser\nExec=firefox\n");
    write(u"blank.desktop"_s, "[Desktop Entry]\nType=Application\nName=Blank\nExec=blank\n");
    X11RunningApplications apps(nullptr, X11RunningApplications::namesFromDesktopEntries(
                                             DesktopEntries::load({dir.path()})));

    const auto client = [](QString instance, QString wmClass) {
        X11Display::Client c;
        c.instanceName = std::move(instance);
        c.className = std::move(wmClass);
        return c;
    };
    // The class is ED-MAIN while the entry says ed-main, so the match has to ignore letter case.
    // The next line passes the same id as the instance name, with a class that no entry declares.
    EXPECT_EQ(apps.nameOf(client(u"ed"_s, u"ED-MAIN"_s)), u"Text Editor"_s);    // StartupWMClass
    EXPECT_EQ(apps.nameOf(client(u"ed-main"_s, u"Ed"_s)), u"Text Editor"_s);    // ... of the instance
    EXPECT_EQ(apps.nameOf(client(u"Navigator"_s, u"firefox"_s)), u"Firefox Web Browser"_s); // file id
    EXPECT_EQ(apps.nameOf(client(u"term"_s, u"XTerm"_s)), u"XTerm"_s);          // the class
    EXPECT_EQ(apps.nameOf(client(u"term"_s, u""_s)), u"term"_s);
    // With both names empty the result is nullopt rather than an empty string, so a caller can
    // tell that there is no name.
    EXPECT_EQ(apps.nameOf(client(u""_s, u""_s)), std::nullopt);
    EXPECT_TRUE(apps.runningApplications().isEmpty()); // no X server: nothing, no crash
    EXPECT_FALSE(apps.frontmostApplication().has_value());
}

// Without a display the backends say so instead of claiming to work.
TEST(X11Backends, WithoutAnXServerNothingIsPosted)
{
    XTestInputEvents input(nullptr);
    EXPECT_FALSE(input.isAvailable());
    EXPECT_FALSE(input.postLeftClick(QPointF(1, 1)));
    EXPECT_FALSE(input.postKey(InputEvents::KeyCode::a, true));
    EXPECT_FALSE(input.postCharacter(u"a"_s));
    EXPECT_FALSE(input.postScrollLines(6));
    EXPECT_FALSE(input.movePointer(QPointF(1, 1)));
    X11WindowList windows(nullptr, nullptr);
    EXPECT_FALSE(windows.onScreenWindows().has_value());
}

} // namespace
} // namespace tavro
