/*
 * Checks which settings page LinuxPermissionProbe opens for a permission, without starting a real
 * program. Tools fills a temporary folder with small scripts and gives the probe that folder to
 * search, a desktop name and a starter that notes the call. What a test installs decides what the
 * probe can find, and the noted calls show what it would have run. The failure tests also read the
 * log for the warning.
 */
#include "platform/linux/LinuxPermissionProbe.h"

#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;
using Pane = PermissionProbe::Pane;

namespace {

struct Started {
    QString program;
    QStringList arguments;
};

// A folder of stand-in settings tools; the starter only records what it was asked to run.
struct Tools {
    // The folder is deleted together with this object, so Tools has to outlive the probe made from
    // it.
    QTemporaryDir dir;
    QList<Started> started;

    void install(const QString &name, bool executable = true)
    {
        QFile file(dir.filePath(name));
        // A failure here leaves install() only; the test that called it carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        // Sets the complete permissions, not additional ones. Without the owner's execute bit the
        // file exists but cannot be run, which is how a test offers a tool that must be passed
        // over.
        file.setPermissions(executable ? QFileDevice::ReadOwner | QFileDevice::ExeOwner : QFileDevice::ReadOwner);
    }
    LinuxPermissionProbe probe(const QString &desktop = {})
    {
        // The starter captures this, so the Tools object must stay where it is while the probe is
        // in use. Returning true reports a successful start.
        return LinuxPermissionProbe({dir.path()}, desktop, [this](const QString &program, const QStringList &args) {
            started.append({program, args});
            return true;
        });
    }
};

TEST(LinuxPermissionProbe, OpensTheFirstInstalledToolWithItsFixedArguments)
{
    const struct {
        QStringList installed;
        QString desktop;
        Pane pane;
        QString program;
        QStringList arguments;
    } cases[] = {
        {{u"gnome-control-center"_s}, u"GNOME"_s, Pane::accessibility, u"gnome-control-center"_s, {u"universal-access"_s}},
        {{u"gnome-control-center"_s}, u"ubuntu:GNOME"_s, Pane::microphone, u"gnome-control-center"_s, {u"sound"_s}},
        {{u"gnome-control-center"_s, u"systemsettings"_s}, u"KDE"_s, Pane::accessibility, u"systemsettings"_s,
         {u"kcm_access"_s}},
        {{u"systemsettings"_s, u"pavucontrol"_s}, u"XFCE"_s, Pane::microphone, u"systemsettings"_s,
         {u"kcm_pulseaudio"_s}},
        {{u"pavucontrol"_s}, u"XFCE"_s, Pane::microphone, u"pavucontrol"_s, {u"--tab=4"_s}},
        {{u"xfce4-accessibility-settings"_s}, u"XFCE"_s, Pane::accessibility, u"xfce4-accessibility-settings"_s, {}},
    };
    // With both tools installed, KDE gets systemsettings, so the desktop name and not just the
    // folder's content decides.
    for (const auto &c : cases) {
        Tools tools;
        for (const QString &name : c.installed)
            tools.install(name);
        LinuxPermissionProbe probe = tools.probe(c.desktop);
        EXPECT_TRUE(probe.canOpenSettings(c.pane));
        EXPECT_TRUE(probe.openSettings(c.pane));
        // One start after two calls shows that canOpenSettings() looks for a tool without running
        // it.
        ASSERT_EQ(tools.started.size(), 1);
        EXPECT_EQ(tools.started[0].program, tools.dir.filePath(c.program)) << c.desktop.toStdString();
        EXPECT_EQ(tools.started[0].arguments, c.arguments);
    }
}

TEST(LinuxPermissionProbe, NothingOpensWithoutATool)
{
    Tools tools;
    // Two near misses: a known tool that is not executable, and an executable that is no known
    // tool.
    tools.install(u"gnome-control-center"_s, false);
    tools.install(u"not-a-settings-tool"_s);
    LinuxPermissionProbe probe = tools.probe(u"GNOME"_s);
    test::LogCapture log;
    for (Pane pane : {Pane::microphone, Pane::speechRecognition, Pane::screenCapture, Pane::accessibility}) {
        EXPECT_FALSE(probe.canOpenSettings(pane));
        EXPECT_FALSE(probe.openSettings(pane));
    }
    EXPECT_TRUE(tools.started.isEmpty());
    EXPECT_TRUE(log.hasWarning(u"tavro.permissions"_s, {u"no settings tool"_s}));
}

TEST(LinuxPermissionProbe, SpeechAndScreenCaptureHaveNoPageAnywhere)
{
    Tools tools;
    for (const QString &name : {u"gnome-control-center"_s, u"systemsettings"_s, u"pavucontrol"_s})
        tools.install(name);
    LinuxPermissionProbe probe = tools.probe();
    EXPECT_FALSE(probe.canOpenSettings(Pane::speechRecognition));
    EXPECT_FALSE(probe.canOpenSettings(Pane::screenCapture));
    // Shows that the probe does find the installed tools, so the two refusals above come from the
    // panes themselves.
    EXPECT_TRUE(probe.canOpenSettings(Pane::microphone));
}

TEST(LinuxPermissionProbe, AFailedStartIsReported)
{
    Tools tools;
    tools.install(u"gnome-control-center"_s);
    // Built directly because the starter has to return false. The tool itself is found, so the
    // failure can come from the start alone.
    LinuxPermissionProbe probe({tools.dir.path()}, u"GNOME"_s, [](const QString &, const QStringList &) { return false; });
    test::LogCapture log;
    EXPECT_FALSE(probe.openSettings(Pane::accessibility));
    EXPECT_TRUE(log.hasWarning(u"tavro.permissions"_s, {u"could not start"_s}));
}

} // namespace
