/*
 * Turns start at login on and off by writing or removing one desktop entry in the autostart
 * folder, and reads the state back from that same file. The object keeps only the program, folder
 * and file name, so a change made by the desktop or the user shows at the next status() call.
 */
#include "platform/linux/XdgLoginItem.h"

#include "core/AtomicFile.h"
#include "platform/linux/DesktopEntries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavro {

using namespace Qt::Literals::StringLiterals;

namespace {

QString autostartFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an unset one, since it would depend on the
    // current directory.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + u"/.config"_s;
    return config + u"/autostart"_s;
}

bool autostartDisabled(const QString &path)
{
    // An entry that cannot be read counts as disabled, so status() does not report it as enabled.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return true;
    const QString content = QString::fromUtf8(file.readAll());
    // The leading line break ties the match to the start of a line, so a commented-out key does
    // not count.
    return content.contains(u"\nX-GNOME-Autostart-enabled=false"_s);
}

} // namespace

XdgLoginItem::XdgLoginItem(QString executable, QString autostartFolderPath, QString fileName)
    : m_executable(executable.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(executable))
    , m_folder(autostartFolderPath.isEmpty() ? autostartFolder() : std::move(autostartFolderPath))
    , m_fileName(std::move(fileName))
{
}

QString XdgLoginItem::entryPath() const
{
    return m_folder + u"/"_s + m_fileName;
}

QString XdgLoginItem::execArgument(const QString &argument)
{
    // Inside double quotes, ", `, $ and \ take a backslash; the string-value rules then
    // double every backslash, and a literal % is written %%.
    static const QString reserved = u" \t\n\"'\\><~|&;$*?#()`"_s;
    bool needsQuotes = argument.isEmpty();
    for (QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString out;
    for (QChar c : argument) {
        // The % rule holds with or without quotes: 100% becomes 100%%. In a quoted argument $
        // comes out as two backslashes and $, and one backslash as four.
        if (c == u'%')
            out += u"%%"_s;
        else if (needsQuotes && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            out += u"\\\\"_s + (c == u'\\' ? u"\\\\"_s : QString(c));
        else if (c == u'\n')
            out += u"\\n"_s;
        else
            out += c;
    }
    return needsQuotes ? u"\""_s + out + u"\""_s : out;
}

QByteArray XdgLoginItem::entryContent(const QString &executable)
{
    const QString text = u"[Desktop Entry]\n"
                         u"Type=Application\n"
                         u"Name=Tavro Agent\n"
                         u"Exec="_s
                         + execArgument(executable)
                         + u"\n"
                           u"Terminal=false\n"
                           u"X-GNOME-Autostart-enabled=true\n"_s;
    return text.toUtf8();
}

LoginItemStatus XdgLoginItem::status() const
{
    // The program is checked before the entry, so a missing or non-executable program gives
    // notFound even when an entry exists.
    const QFileInfo program(m_executable);
    if (m_executable.isEmpty() || !program.isFile() || !program.isExecutable())
        return LoginItemStatus::notFound;
    const auto entry = DesktopEntries::parse(entryPath(), m_fileName);
    if (!entry || entry->hidden || autostartDisabled(entryPath()))
        return LoginItemStatus::notRegistered;
    return LoginItemStatus::enabled;
}

std::expected<void, LoginItemError> XdgLoginItem::registerItem()
{
    const QFileInfo program(m_executable);
    if (m_executable.isEmpty() || !program.isFile() || !program.isExecutable())
        return std::unexpected(LoginItemError{u"The application\u2019s program could not be found."_s});
    if (const auto made = files::makePrivateFolder(m_folder); !made)
        return std::unexpected(
            LoginItemError{u"The folder \u201C"_s + m_folder + u"\u201D could not be created: "_s + made.error() + u"."_s});
    // The path is made absolute because the entry is started from another working directory. The
    // whole entry is replaced, so registering again also turns a disabled entry back on.
    if (auto written = files::writeAtomically(entryPath(), entryContent(program.absoluteFilePath())); !written)
        return std::unexpected(LoginItemError{written.error()});
    return {};
}

std::expected<void, LoginItemError> XdgLoginItem::unregisterItem()
{
    QFile file(entryPath());
    // exists() follows links and is false for a dangling one, which still has to be removed. With
    // neither file nor link there is nothing to do, and that counts as success.
    if (!file.exists() && !QFileInfo(entryPath()).isSymLink())
        return {};
    if (!file.remove())
        return std::unexpected(LoginItemError{file.errorString()});
    return {};
}

} // namespace tavro
