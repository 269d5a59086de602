#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace tavro {

// One application entry (a freedesktop .desktop file of Type=Application).
struct DesktopEntry {
    QString fileId;         // "org.example.App.desktop": the path below applications/, "/" turned into "-"
    QString path;           // absolute path of the .desktop file
    QString name;           // Name (not localized)
    QString startupWMClass; // StartupWMClass, empty when absent
    QString exec;           // Exec, unescaped as a string value (field codes kept)
    QString tryExec;        // TryExec, empty when absent
    bool noDisplay = false; // NoDisplay=true: launchable, but not shown in menus
    bool hidden = false;    // Hidden=true: the entry counts as deleted

    bool operator==(const DesktopEntry &) const = default;
};

// The applications installed for the user: the .desktop entries of the XDG data dirs
// ($XDG_DATA_HOME, then $XDG_DATA_DIRS, each + "/applications"). A file id found in an
// earlier folder shadows the same id in later ones, also when the earlier entry is hidden.
// Hidden entries and entries whose TryExec program is missing are not listed.
class DesktopEntries {
public:
    // Reads the XDG data dirs now.
    static DesktopEntries load();
    // Reads these applications folders, highest precedence first.
    static DesktopEntries load(const QStringList &applicationFolders);

    // $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS + /applications.
    static QStringList applicationFolders();

    // Reads one file; no value when it is not an application entry.
    static std::optional<DesktopEntry> parse(const QString &path, const QString &fileId);

    const QList<DesktopEntry> &entries() const { return m_entries; }

    // Lookups ignore letter case; the first entry in precedence order wins.
    // byFileId accepts the id with or without its ".desktop" suffix.
    std::optional<DesktopEntry> byFileId(QStringView fileId) const;
    std::optional<DesktopEntry> byStartupWMClass(QStringView wmClass) const;
    std::optional<DesktopEntry> byName(QStringView name) const;
    // By file id, else StartupWMClass, else Name.
    std::optional<DesktopEntry> find(QStringView identifierOrName) const;

private:
    QList<DesktopEntry> m_entries;
};

} // namespace tavro
