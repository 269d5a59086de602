/*
 * Finds an installed desktop settings tool for a permission pane and starts it. Both
 * canOpenSettings and openSettings go through find, so they use the same table, order and folders.
 * Folders, desktop names and starter are fixed at construction, while the search for programs runs
 * again on every call, so a tool installed meanwhile is found.
 */
#include "platform/linux/LinuxPermissionProbe.h"

#include "platform/linux/ModuleBackends.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcPermissions, "tavro.permissions")
}

namespace tavro {

using namespace Qt::Literals::StringLiterals;

// The variable holds a colon-separated list: "ubuntu:GNOME" gives the two names "ubuntu" and
// "GNOME". An empty string passed in is taken as no desktop at all and does not fall back to the
// variable.
LinuxPermissionProbe::LinuxPermissionProbe(QStringList programFolders, std::optional<QString> currentDesktop,
                                           Starter starter)
    : m_folders(std::move(programFolders))
    , m_desktops(currentDesktop.value_or(qEnvironmentVariable("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts))
    , m_starter(std::move(starter))
{
    if (!m_starter)
        m_starter = [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        };
}

QList<LinuxPermissionProbe::Launch> LinuxPermissionProbe::launchesFor(Pane pane)
{
    switch (pane) {
    case Pane::microphone:
        return {
            {u"gnome-control-center"_s, {u"sound"_s}, u"GNOME"_s},
            {u"systemsettings"_s, {u"kcm_pulseaudio"_s}, u"KDE"_s},
            {u"pavucontrol"_s, {u"--tab=4"_s}, {}},
        };
    case Pane::accessibility:
        return {
            {u"gnome-control-center"_s, {u"universal-access"_s}, u"GNOME"_s},
            {u"systemsettings"_s, {u"kcm_access"_s}, u"KDE"_s},
            {u"xfce4-accessibility-settings"_s, {}, u"XFCE"_s},
        };
    // The recognizer runs locally and X11 grants every capture: no page holds these.
    case Pane::speechRecognition:
    case Pane::screenCapture:
        return {};
    }
    return {};
}

std::optional<LinuxPermissionProbe::Found> LinuxPermissionProbe::find(Pane pane) const
{
    QList<Launch> launches = launchesFor(pane);
    // Stable, so rows that match equally keep the table's order: on KDE the microphone rows become
    // systemsettings, gnome-control-center, pavucontrol. A row without a desktop never counts as a
    // match, because the split above dropped empty names.
    std::stable_sort(launches.begin(), launches.end(), [this](const Launch &a, const Launch &b) {
        return m_desktops.contains(a.desktop, Qt::CaseInsensitive) && !m_desktops.contains(b.desktop, Qt::CaseInsensitive);
    });
    for (const Launch &launch : launches) {
        const QString path = m_folders.isEmpty() ? QStandardPaths::findExecutable(launch.program)
                                                 : QStandardPaths::findExecutable(launch.program, m_folders);
        if (!path.isEmpty())
            return Found{path, launch.arguments};
    }
    return std::nullopt;
}

bool LinuxPermissionProbe::canOpenSettings(Pane pane) const
{
    return find(pane).has_value();
}

bool LinuxPermissionProbe::hasMicrophone() const
{
    return modules::hasAudioInput();
}

bool LinuxPermissionProbe::openSettings(Pane pane)
{
    const std::optional<Found> found = find(pane);
    if (!found) {
        qCWarning(lcPermissions) << "no settings tool is installed for pane" << int(pane);
        return false;
    }
    // A true result means only that the program was started, not that it showed the page.
    if (!m_starter(found->path, found->arguments)) {
        qCWarning(lcPermissions) << "could not start" << found->path;
        return false;
    }
    return true;
}

} // namespace tavro
