/*
 * Replaces files so that a reader finds either the old content or the new, never a part: the data
 * goes to a hidden file beside the target, is synced, and is then renamed into place. StagedFile
 * owns that hidden file through its path, and an empty path means there is nothing left to remove.
 * writeAtomically() joins the steps for the usual case. The rest keeps folders private to the user
 * and clears hidden files that a killed run left, recognised by the name pattern used to create
 * them.
 */
#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lcFiles, "tavro.files")
}

namespace tavro::files {

namespace {

constexpr mode_t kFolderMode = 0700;

// When this run started, on the coarse clock the kernel stamps files with: a hidden copy
// changed since then is a write of this run still on its way (an export on a worker of its
// own), not one that a killed run left.
const timespec kRunStarted = [] {
    // The precise clock would not do: with a start at 10.003 s and a coarse tick still at 10.000
    // s, a file written just afterwards could be stamped 10.000 and look older than the run.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}();

bool changedBeforeThisRun(const struct stat &status)
{
    // Equal stamps count as this run, so a doubtful file is kept. With a start at 100 s and 500
    // ns, a file stamped 100 s and 499 ns is older, one at exactly 500 ns is not.
    return status.st_mtim.tv_sec < kRunStarted.tv_sec ||
           (status.st_mtim.tv_sec == kRunStarted.tv_sec && status.st_mtim.tv_nsec < kRunStarted.tv_nsec);
}

QString systemReason(int error)
{
    return qt_error_string(error);
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// The folder's entry for the renamed file reaches the disk too; the content already has.
void syncFolder(const QString &folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure is only logged, because the file already has its final name when this is called.
    if (fd < 0 || ::fsync(fd) != 0)
        qCWarning(lcFiles) << "could not sync the folder" << folder << ":" << systemReason(errno);
    if (fd >= 0)
        ::close(fd);
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *at = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // write() may take less than it is offered: of 10000 bytes it may accept 4096, and the
        // next round offers the remaining 5904. Empty data skips the loop and succeeds. On false,
        // errno still holds the reason for the caller.
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

// The six characters mkostemp puts in place of "XXXXXX".
constexpr int kStagedSuffix = 6;

QString stagedPattern(const QString &target)
{
    // For "settings.json" this gives "/.settings.json-XXXXXX", the slash joining it to the folder.
    // stagedTarget() takes the same form apart, so the two must change together.
    return QStringLiteral("/.") + target + QStringLiteral("-XXXXXX");
}

// The target's name when `name` is a staged copy's name, else nothing.
std::optional<QString> stagedTarget(const QString &name)
{
    // The shortest match has nine characters: a dot, one for the target, a dash and the suffix. In
    // ".a-Ab12Cd" the dash is at 9 - 6 - 1 = 2, and the slice below takes 9 - 6 - 2 = 1 character,
    // "a".
    if (name.size() < 3 + kStagedSuffix || !name.startsWith(u'.') || name.at(name.size() - kStagedSuffix - 1) != u'-')
        return std::nullopt;
    for (const QChar c : QStringView(name).last(kStagedSuffix)) {
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            return std::nullopt;
    }
    return name.sliced(1, name.size() - kStagedSuffix - 2);
}

// The file a chain of links at `path` ends in, so a linked settings file stays linked.
QString linkedFile(const QString &path)
{
    QString current = path;
    // The limit ends a circle of links. A link to a missing file yields that missing path, so the
    // write creates the file there and leaves the link alone.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget();
    }
    return current;
}

} // namespace

std::expected<void, QString> makePrivateFolder(const QString &path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    // Walk down from the root, making each missing folder on the way.
    qsizetype at = 0;
    while (at >= 0) {
        // For "/a/b" the prefixes are "/a" and then "/a/b"; finding no further slash sets `at` to
        // -1, which makes that round the last.
        at = absolute.indexOf(u'/', at + 1);
        const QString prefix = at < 0 ? absolute : absolute.left(at);
        if (prefix.isEmpty())
            continue;
        // EEXIST also comes back for a plain file of that name; the folder check after the loop
        // catches that. Folders that already exist keep their mode.
        if (::mkdir(native(prefix).constData(), kFolderMode) == 0 || errno == EEXIST)
            continue;
        // Saved at once, since the folder check below may change errno.
        const int error = errno;
        // A missing parent we may not create still counts when the folder itself exists.
        if (!QFileInfo(absolute).isDir())
            return std::unexpected(systemReason(error));
        return {};
    }
    if (!QFileInfo(absolute).isDir())
        return std::unexpected(systemReason(ENOTDIR));
    return {};
}

StagedFile::StagedFile(QString path)
    : m_path(std::move(path))
{
}

// The source is left with an empty path, so its destructor does not delete the file that now
// belongs here.
StagedFile::StagedFile(StagedFile &&other) noexcept
    : m_path(std::exchange(other.m_path, QString()))
{
}

StagedFile &StagedFile::operator=(StagedFile &&other) noexcept
{
    // Without this check, assigning an object to itself would delete its own file.
    if (this != &other) {
        discard();
        m_path = std::exchange(other.m_path, QString());
    }
    return *this;
}

StagedFile::~StagedFile()
{
    discard();
}

void StagedFile::discard()
{
    // A file that is already gone is no cause for a warning. The path is cleared even when removal
    // fails, so it is not tried again.
    if (!m_path.isEmpty() && ::unlink(native(m_path).constData()) != 0 && errno != ENOENT)
        qCWarning(lcFiles) << "could not remove the unfinished file" << m_path << ":" << systemReason(errno);
    m_path.clear();
}

std::expected<StagedFile, QString> StagedFile::write(const QString &target, const QByteArray &data)
{
    const QFileInfo info(target);
    if (auto folder = makePrivateFolder(info.absolutePath()); !folder)
        return std::unexpected(folder.error());
    // The hidden file sits in the target's own folder because a rename cannot cross file systems.
    // mkostemp writes the chosen name back into this buffer.
    QByteArray name = native(info.absolutePath() + stagedPattern(info.fileName()));
    // A new file from mkostemp is the user's alone (0600).
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(systemReason(errno));
    // Takes ownership before anything is written, so each error return below also removes the
    // file.
    StagedFile staged(QFile::decodeName(name));
    // The sync has to come before any rename; otherwise a crash could leave the target's name on
    // content that never reached the disk.
    const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
    const int error = errno;
    // close() reports what a network file system kept back until then.
    if (::close(fd) != 0 && written)
        return std::unexpected(systemReason(errno));
    if (!written)
        return std::unexpected(systemReason(error));
    return staged;
}

std::expected<void, QString> StagedFile::replace(const QString &target)
{
    // On failure the path is kept, and the destructor removes the hidden file.
    if (::rename(native(m_path).constData(), native(target).constData()) != 0)
        return std::unexpected(systemReason(errno));
    m_path.clear();
    syncFolder(QFileInfo(target).absolutePath());
    return {};
}

std::expected<bool, QString> StagedFile::placeNew(const QString &target)
{
    const QByteArray from = native(m_path);
    const QByteArray to = native(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        // False means the name is taken; the staged file is still owned, so the caller can try
        // another name.
        if (errno == EEXIST)
            return false;
        if (errno != EINVAL && errno != ENOSYS)
            return std::unexpected(systemReason(errno));
        // A file system without the no-replace move: a new hard link is refused when the name is taken.
        if (::link(from.constData(), to.constData()) != 0)
            return errno == EEXIST ? std::expected<bool, QString>(false) : std::unexpected(systemReason(errno));
        ::unlink(from.constData());
    }
    m_path.clear();
    syncFolder(QFileInfo(target).absolutePath());
    return true;
}

std::expected<void, QString> writeAtomically(const QString &path, const QByteArray &data)
{
    // Resolved before staging, so the hidden file lies beside the real file; renaming onto the
    // link would replace the link itself.
    const QString target = linkedFile(path);
    auto staged = StagedFile::write(target, data);
    if (!staged)
        return std::unexpected(staged.error());
    return staged->replace(target);
}

void makePrivate(const QString &folder)
{
    namespace fs = std::filesystem;
    const uid_t self = ::geteuid();
    const auto tighten = [self](const fs::path &path, mode_t keep, mode_t least) {
        struct stat status {};
        // chmod follows links and would change a file elsewhere, so links are left out, as is
        // anything another user owns.
        if (::lstat(path.c_str(), &status) != 0 || S_ISLNK(status.st_mode) || status.st_uid != self)
            return false;
        // `keep` limits which bits survive and `least` adds those required. A file at 0644 becomes
        // 0600 and a script at 0755 becomes 0700, while a folder at 0500 is raised to 0700.
        const mode_t wanted = (status.st_mode & keep) | least;
        if ((status.st_mode & 07777) != wanted && ::chmod(path.c_str(), wanted) != 0)
            qCWarning(lcFiles) << "could not make" << path.c_str() << "private:" << systemReason(errno);
        return S_ISDIR(status.st_mode);
    };
    const fs::path root(native(folder).toStdString());
    if (!tighten(root, 0700, 0700))
        return;
    std::error_code ec;
    // Each folder is tightened before the iterator steps into it, so one of the user's own that
    // lacked read permission can still be entered. Linked folders are not followed, and an error
    // ends the walk.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        const bool isFolder = it->symlink_status(kind).type() == fs::file_type::directory;
        tighten(it->path(), 0700, isFolder ? 0700 : 0);
    }
    if (ec)
        qCWarning(lcFiles) << "could not look through" << folder << ":" << ec.message().c_str();
}

void removeStagedCopies(const QString &folder, const QStringList &targets)
{
    // The open descriptor ties the checks and removals below to one folder, even if its path is
    // renamed meanwhile. A link in place of the folder is refused.
    const int dirFd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        if (errno != ENOENT)
            qCWarning(lcFiles) << "could not look for unfinished files in" << folder << ":" << systemReason(errno);
        return;
    }
    struct stat folderStatus {};
    if (::fstat(dirFd, &folderStatus) != 0 || folderStatus.st_uid != ::geteuid()) {
        ::close(dirFd);
        return;
    }
    // Targets may hold wildcards and must match the whole name: "*.json" covers "settings.json"
    // but not "settings.json.bak". With an empty list nothing is removed.
    QList<QRegularExpression> patterns;
    for (const QString &target : targets)
        patterns.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(target)));
    // The listing reads through its own descriptor; removals go through the folder's.
    DIR *listing = ::fdopendir(::dup(dirFd));
    if (!listing) {
        qCWarning(lcFiles) << "could not look for unfinished files in" << folder << ":" << systemReason(errno);
        ::close(dirFd);
        return;
    }
    while (const dirent *entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        const std::optional<QString> target = stagedTarget(name);
        if (!target || std::none_of(patterns.begin(), patterns.end(),
                                    [&](const QRegularExpression &p) { return p.match(*target).hasMatch(); }))
            continue;
        struct stat status {};
        // Only the user's own regular files from before this run qualify, which spares a write
        // that is still in progress.
        if (::fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != ::geteuid() || !changedBeforeThisRun(status))
            continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0)
            qCInfo(lcFiles) << "removed the unfinished file" << name << "in" << folder;
        else
            qCWarning(lcFiles) << "could not remove the unfinished file" << name << "in" << folder << ":"
                               << systemReason(errno);
    }
    ::closedir(listing);
    ::close(dirFd);
}

} // namespace tavro::files
