/*
 * Builds the list of installed applications from .desktop files and looks entries up in it.
 * Loading walks the folders in precedence order, turns each path into a file id, lets the first
 * file with an id claim it, and keeps the entry if it parses, is not hidden and its TryExec
 * program is found. The lookups scan the resulting list from the front, so the load order decides
 * which of several matches is returned. The list is a snapshot: later changes on disk show only
 * after another load.
 */
#include "platform/linux/DesktopEntries.h"

#include "core/TextUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace tavro {

namespace {

using namespace Qt::Literals::StringLiterals;

const auto kSuffix = u".desktop"_s;

// Undoes the escapes of a desktop entry string value (\s \n \t \r \\).
QString unescaped(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        // Stepping over the escaped character keeps it from being read again: a doubled backslash
        // followed by n gives one backslash and the letter n, not a line break.
        const QChar next = value[++i];
        switch (next.unicode()) {
        case u's': out.append(u' '); break;
        case u'n': out.append(u'\n'); break;
        case u't': out.append(u'\t'); break;
        case u'r': out.append(u'\r'); break;
        case u'\\': out.append(u'\\'); break;
        // An unknown escape keeps its backslash, so a later reader of the value still sees it.
        default: out.append(c).append(next); break;
        }
    }
    return out;
}

// Only lower-case "true" counts; "True", "1" or an empty value read as false.
bool isTrue(const QString &value)
{
    return value.trimmed() == u"true"_s;
}

// An entry without TryExec passes. An absolute path must be an executable file; a bare program
// name is searched for in PATH.
bool tryExecFound(const QString &tryExec)
{
    if (tryExec.isEmpty())
        return true;
    if (QDir::isAbsolutePath(tryExec)) {
        const QFileInfo info(tryExec);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(tryExec).isEmpty();
}

bool sameText(QStringView a, QStringView b)
{
    // Empty text matches nothing, so an entry without a StartupWMClass is not found by an empty
    // query.
    return !a.isEmpty() && text::lowered(a) == text::lowered(b);
}

QString withoutSuffix(QStringView id)
{
    if (id.endsWith(kSuffix, Qt::CaseInsensitive))
        return id.chopped(kSuffix.size()).toString();
    return id.toString();
}

} // namespace

QStringList DesktopEntries::applicationFolders()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + u"/.local/share"_s;
    QStringList folders{dataHome + u"/applications"_s};
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = u"/usr/local/share:/usr/share"_s;
    for (const QString &dir : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            folders.append(QDir::cleanPath(dir) + u"/applications"_s);
    }
    // Keeps the first of equal paths, and with it the higher precedence.
    folders.removeDuplicates();
    return folders;
}

std::optional<DesktopEntry> DesktopEntries::parse(const QString &path, const QString &fileId)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    const QString content = QString::fromUtf8(file.readAll());

    DesktopEntry entry;
    entry.fileId = fileId;
    entry.path = path;
    QString type;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    for (QStringView line : QStringView(content).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inMainGroup = line == u"[Desktop Entry]";
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines with no "=" and lines with nothing before it.
        if (eq <= 0)
            continue;
        const QStringView key = line.left(eq).trimmed();
        // Trimming comes before unescaping, so a space written as \s at either end survives. The
        // split is at the first "=", so "Exec=env A=1 app" keeps "env A=1 app" whole.
        const QString value = unescaped(line.mid(eq + 1).trimmed());
        // Keys match exactly, so "Name[de]" does not overwrite Name. If a key is repeated, the
        // last value wins.
        if (key == u"Type")
            type = value;
        else if (key == u"Name")
            entry.name = value;
        else if (key == u"StartupWMClass")
            entry.startupWMClass = value;
        else if (key == u"Exec")
            entry.exec = value;
        else if (key == u"TryExec")
            entry.tryExec = value;
        else if (key == u"NoDisplay")
            entry.noDisplay = isTrue(value);
        else if (key == u"Hidden")
            entry.hidden = isTrue(value);
    }
    // Checked after the loop because Type may stand anywhere in the group.
    if (!sawMainGroup || type != u"Application")
        return std::nullopt;
    return entry;
}

DesktopEntries DesktopEntries::load()
{
    return load(applicationFolders());
}

DesktopEntries DesktopEntries::load(const QStringList &applicationFolders)
{
    DesktopEntries result;
    QSet<QString> seen;
    for (const QString &folder : applicationFolders) {
        const QDir root(folder);
        if (!root.exists())
            continue;
        QStringList relative;
        QDirIterator it(folder, {u"*.desktop"_s}, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (it.hasNext())
            relative.append(root.relativeFilePath(it.next()));
        relative.sort(); // readdir order differs between file systems
        for (const QString &rel : relative) {
            QString fileId = rel;
            // "kde/foo.desktop" becomes "kde-foo.desktop". If one folder holds both, the sort puts
            // "-" before "/", so the file directly in the folder takes the id.
            fileId.replace(u'/', u'-');
            if (seen.contains(fileId))
                continue;
            // Claimed before parsing, so a file that fails to parse or lacks its TryExec program
            // also shadows later ones.
            seen.insert(fileId);
            const auto entry = parse(root.filePath(rel), fileId);
            if (!entry || entry->hidden || !tryExecFound(entry->tryExec))
                continue;
            result.m_entries.append(*entry);
        }
    }
    return result;
}

std::optional<DesktopEntry> DesktopEntries::byFileId(QStringView fileId) const
{
    // Both sides lose the suffix, so "org.example.App" and "org.example.app.desktop" find the same
    // entry.
    const QString wanted = withoutSuffix(fileId);
    for (const DesktopEntry &entry : m_entries) {
        if (sameText(withoutSuffix(entry.fileId), wanted))
            return entry;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntries::byStartupWMClass(QStringView wmClass) const
{
    for (const DesktopEntry &entry : m_entries) {
        if (sameText(entry.startupWMClass, wmClass))
            return entry;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntries::byName(QStringView name) const
{
    for (const DesktopEntry &entry : m_entries) {
        if (sameText(entry.name, name))
            return entry;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntries::find(QStringView identifierOrName) const
{
    if (identifierOrName.isEmpty())
        return std::nullopt;
    // Each step scans the whole list before the next is tried, so a file id match in the last
    // entry beats a Name match in the first.
    if (auto entry = byFileId(identifierOrName))
        return entry;
    if (auto entry = byStartupWMClass(identifierOrName))
        return entry;
    return byName(identifierOrName);
}

} // namespace tavro
