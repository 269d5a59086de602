/*
 * Covers opening an X display that does not exist, and finding and running the desktop's settings
 * program. The display test changes DISPLAY for a moment; the settings tests put a shell script
 * into a temporary directory, under the program name that LinuxSystemSettings looks for, and read
 * what the script wrote. Failures are observed through captured log warnings.
 */
#include "platform/linux/LinuxSystemSettings.h"
#include "platform/linux/X11Display.h"

#include "support/Files.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tavro {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(X11DisplayStart, ADisplayThatCannotOpenIsLogged)
{
    const bool wasSet = qEnvironmentVariableIsSet("DISPLAY");
    // The variable belongs to the whole process, so it is put back before the expectations run.
    // wasSet keeps an unset variable distinct from one set to an empty value.
    const QByteArray saved = qgetenv("DISPLAY");
    qputenv("DISPLAY", "unix:99999");
    test::LogCapture log;
    const auto display = X11Display::open();
    if (wasSet)
        qputenv("DISPLAY", saved);
    else
        qunsetenv("DISPLAY");
    EXPECT_EQ(display, nullptr);
    EXPECT_TRUE(log.hasWarning(u"tavro.x11"_s, {u"could not open the X display"_s, u"unix:99999"_s}));
}

const QUrl accessibilityPane(u"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"_s);

TEST(SystemSettings, OnlyTheAccessibilityPaneHasAPaneHere)
{
    // The rows after the first vary the query, the path and the scheme in turn, then leave the
    // address empty. Having no pane is reported as an empty string.
    const struct {
        QString address;
        QString pane;
    } cases[] = {
        {accessibilityPane.toString(), u"universal-access"_s},
        {u"x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"_s, QString()},
        {u"x-apple.systempreferences:com.apple.preference.other?Privacy_Accessibility"_s, QString()},
        {u"https://example.com/com.apple.preference.security?Privacy_Accessibility"_s, QString()},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LinuxSystemSettings::paneFor(QUrl(c.address)), c.pane) << c.address.toStdString();
}

// A settings program of our own that writes down what it was asked to open.
class SystemSettingsProgram : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Initialised from dir, so dir has to stay declared above it.
    QString asked = dir.filePath(u"asked"_s);

    void install()
    {
        const QString program = dir.filePath(LinuxSystemSettings::programName);
        test::writeFile(program, "#!/bin/sh\necho \"$@\" > '" + asked.toUtf8() + "'\n");
        ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
};

TEST_F(SystemSettingsProgram, OpensTheDesktopsAccessibilitySettings)
{
    install();
    LinuxSystemSettings settings(QStringList{dir.path()});
    settings.open(accessibilityPane);
    // The program runs as a separate process, so its file may appear some time after open()
    // returns. The newline comes from echo.
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::readFile(asked) == "universal-access\n"; }));
}

TEST_F(SystemSettingsProgram, NothingOpensWithoutAPaneOrAProgramAndThatIsLogged)
{
    install();
    test::LogCapture log;
    LinuxSystemSettings(QStringList{dir.path()})
        .open(QUrl(u"x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"_s));
    EXPECT_TRUE(log.hasWarning(u"tavro.settings"_s, {u"no settings pane"_s, u"Privacy_Microphone"_s}));

    QTemporaryDir empty;
    LinuxSystemSettings(QStringList{empty.path()}).open(accessibilityPane);
    EXPECT_TRUE(log.hasWarning(u"tavro.settings"_s, {u"no settings program"_s}));
    EXPECT_FALSE(QFile::exists(asked));
}

} // namespace
} // namespace tavro
