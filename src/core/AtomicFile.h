#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>

// The one way the program writes a file. The whole content goes to a hidden file beside
// the target; every write, the fsync and the close are checked, and only then is it
// renamed over the target. On any failure the hidden file goes and the old file stays as
// it was. (QSaveFile buffers small writes and, when the last flush fails on a full disk,
// still renames the empty file over the old one.)
//
// Files are the user's alone (0600); folders made on the way are 0700. Failures are the
// system's own words ("No space left on device").
namespace tavro::files {

// Creates the folder and any missing parents; each one made here is 0700.
std::expected<void, QString> makePrivateFolder(const QString &path);

// A complete, synced copy of new content under a hidden name beside its target, until it
// is moved into place; removed when it goes out of scope unplaced.
class StagedFile {
public:
    // Writes `data` to a new hidden file in the folder of `target` (made first).
    static std::expected<StagedFile, QString> write(const QString &target, const QByteArray &data);

    StagedFile(StagedFile &&other) noexcept;
    StagedFile &operator=(StagedFile &&other) noexcept;
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;
    ~StagedFile();

    const QString &path() const { return m_path; }

    // Renames it over `target` (a link there is replaced, not followed).
    std::expected<void, QString> replace(const QString &target);
    // Moves it to `target` only when no file has that name; false when one has.
    std::expected<bool, QString> placeNew(const QString &target);

private:
    explicit StagedFile(QString path);
    void discard();

    QString m_path;
};

// Replaces the whole file at `path` (through a link there, to the file it names).
std::expected<void, QString> writeAtomically(const QString &path, const QByteArray &data);

// Takes group and other access away from the folder (0700) and from every file and
// folder inside it, as files an earlier version wrote with the default mode. Links are
// not followed; what belongs to another user is left alone.
void makePrivate(const QString &folder);

// Removes the hidden copies that writes interrupted for good (a crash, kill -9) left in
// `folder` beside files whose names match one of `targets` (wildcards allowed). Only
// regular files of this user named as StagedFile names them, and last changed before this
// run started, go (a write of this run may be on its way there on another thread); the
// folder must be this user's and not a link, and no link is followed.
void removeStagedCopies(const QString &folder, const QStringList &targets);

} // namespace tavro::files
