/*
 * Keeps notes as Markdown files in one folder. `save` builds the file name from the local time and
 * `slug` and the text from `content`, then writes a staged file and moves it to the first free
 * name. `listNotes` goes the other way, recovering a display title from each file name through
 * `title`, and its summaries carry the path that `read` opens. Saving and listing both create the
 * folder if needed; the object holds nothing but the folder's path.
 */
#include "services/NoteWriterService.h"

#include "core/AtomicFile.h"
#include "core/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <filesystem>

namespace tavro {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kSlugLength = 48;
constexpr int kMaxNameAttempts = 10000;

// Used when a file has no valid modification time; being so early, it puts such a note at the end
// of a newest-first list.
const QDateTime &distantPast()
{
    static const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return past;
}

// The creation moment as an abbreviated date and a short time of the user's locale.
QString savedOnText(const QDateTime &moment)
{
    const QLocale locale = QLocale::system();
    const QDateTime local = moment.toLocalTime();
    // The locale's long date without the weekday and with the month abbreviated.
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // In a pattern such as "dddd, MMMM d, yyyy" this removes "dddd, " and the next step leaves
    // "MMM d, yyyy". A locale with the weekday at the end leaves loose white space, hence the trim
    // below.
    static const QRegularExpression weekday(u"d{4}[,.]?\\s*"_s);
    pattern.remove(weekday);
    pattern.replace(u"MMMM"_s, u"MMM"_s);
    return locale.toString(local.date(), text::trimmed(pattern)) + u" at "_s
           + locale.toString(local.time(), QLocale::ShortFormat);
}

// Upper-cases the first character of each word and lowers the rest, with white space copied as it
// stands: "my API notes" becomes "My Api Notes".
QString capitalizedWords(const QString &text)
{
    QString out;
    bool atWordStart = true;
    qsizetype wordStart = 0;
    auto flushWord = [&](qsizetype end) {
        if (end <= wordStart)
            return;
        const QStringView word = QStringView(text).mid(wordStart, end - wordStart);
        // A character outside the basic plane takes two UTF-16 units; cutting after one would
        // split the pair and spoil the character.
        const qsizetype firstLength = word.size() > 1 && word[0].isHighSurrogate() ? 2 : 1;
        out += word.left(firstLength).toString().toUpper();
        out += text::lowered(word.mid(firstLength));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSpace()) {
            if (!atWordStart)
                flushWord(i);
            out += text[i];
            atWordStart = true;
        } else if (atWordStart) {
            wordStart = i;
            atWordStart = false;
        }
    }
    if (!atWordStart)
        flushWord(text.size());
    return out;
}

// The note comes on top of the limit: with limit 5, "abcdefg" gives "abcde" plus the note. Text of
// exactly the limit is unchanged, and a negative limit counts as 0.
QString graphemeCut(const QString &text, qsizetype limit, const QString &note)
{
    limit = std::max<qsizetype>(limit, 0);
    if (text::graphemeCount(text) > limit)
        return text::graphemePrefix(text, limit) + note;
    return text;
}

FileSystemError fileError(FileSystemError::Kind kind, const QString &path, const QString &reason)
{
    return FileSystemError{kind, path, reason};
}

} // namespace

NoteWriterService::NoteWriterService(std::optional<QString> rootDirectory)
    : m_root(rootDirectory ? *rootDirectory : defaultDirectory())
{
}

QString NoteWriterService::defaultDirectory()
{
    return files::documentsFolder() + u"/Tavro Agent/Notes"_s;
}

std::expected<QString, FileSystemError> NoteWriterService::ensureNotesDirectory() const
{
    auto made = files::makeFolder(m_root);
    if (!made)
        return std::unexpected(made.error());
    return m_root;
}

// "Q3: Plan & Budget!" becomes "q3-plan-budget-" and then "q3-plan-budget". A title with no a-z or
// 0-9 shrinks to nothing and gets the fixed name.
QString NoteWriterService::slug(const QString &title)
{
    static const QRegularExpression separators(u"[^a-z0-9]+"_s);
    QString slug = text::lowered(title);
    slug.replace(separators, u"-"_s);
    while (slug.startsWith(u'-'))
        slug.remove(0, 1);
    while (slug.endsWith(u'-'))
        slug.chop(1);
    if (slug.isEmpty())
        return u"tavro-agent-note"_s;
    return slug.left(kSlugLength); // only a-z, 0-9 and "-" are left, one unit each
}

// Works back from a file name: the stamp and the last extension go and hyphens become spaces, so a
// stamped name ending in "-q3-plan-budget.md" reads "Q3 Plan Budget". Case and punctuation lost in
// `slug` do not come back, and a "-2" added by `save` shows as a final 2.
QString NoteWriterService::title(const QString &file)
{
    static const QRegularExpression stamp(u"^\\d{4}-\\d{2}-\\d{2}-\\d{6}-"_s);
    QString name = QFileInfo(file).completeBaseName();
    name.remove(stamp);
    name.replace(u'-', u' ');
    name = text::trimmed(name);
    if (name.isEmpty())
        return defaultTitle;
    return capitalizedWords(name);
}

QString NoteWriterService::content(const QString &title, const QString &body, const QDateTime &createdAt)
{
    const QString trimmedTitle = text::trimmed(title);
    const QString heading = trimmedTitle.isEmpty() ? defaultTitle : trimmedTitle;
    return u"# "_s + heading + u"\n\nSaved from Tavro Agent on "_s + savedOnText(createdAt) + u".\n\n---\n\n"_s
           + text::trimmed(body);
}

std::expected<SavedNoteResult, FileSystemError> NoteWriterService::save(const QString &title, const QString &body,
                                                                        const QDateTime &createdAt) const
{
    // Checked before anything touches the disk, so a refused save leaves no new folder behind.
    if (text::trimmed(body).isEmpty())
        return std::unexpected(FileSystemError::of(FileSystemError::Kind::fileWriteUnknown));
    auto folder = ensureNotesDirectory();
    if (!folder)
        return std::unexpected(folder.error());

    const QString base = createdAt.toLocalTime().toString(u"yyyy-MM-dd-HHmmss"_s) + u"-"_s + slug(title);
    const QByteArray data = content(title, body, createdAt).toUtf8();
    // Failures name the note, not the hidden file it is written through.
    const QString notePath = m_root + u"/"_s + base + u".md"_s;

    // Written to a hidden file first, then moved to a name nobody holds yet: the move
    // never replaces a file, so two saves in the same second both survive.
    auto staged = files::StagedFile::write(notePath, data);
    if (!staged)
        return std::unexpected(fileError(FileSystemError::Kind::fileWriteUnknown, notePath, staged.error()));

    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const QString name = attempt == 1 ? base + u".md"_s : base + u"-"_s + QString::number(attempt) + u".md"_s;
        const QString target = m_root + u"/"_s + name;
        // Three outcomes: an error ends the save, true means the note is in place, and false means
        // the name is taken, so the next number is tried: "x.md", "x-2.md", "x-3.md".
        const auto placed = staged->placeNew(target);
        if (!placed)
            return std::unexpected(fileError(FileSystemError::Kind::fileWriteUnknown, target, placed.error()));
        if (*placed)
            return SavedNoteResult{m_root, target};
    }
    return std::unexpected(fileError(FileSystemError::Kind::fileWriteUnknown, notePath, u"Too many notes with this name."_s));
}

std::expected<QList<SavedNoteSummary>, FileSystemError> NoteWriterService::listNotes(qsizetype limit) const
{
    auto folder = ensureNotesDirectory();
    if (!folder)
        return std::unexpected(folder.error());

    std::error_code ec;
    std::filesystem::directory_iterator it(m_root.toStdString(), ec);
    QStringList names;
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const QString name = QString::fromStdString(it->path().filename().string());
        if (name.startsWith(u'.'))
            continue;
        if (QFileInfo(name).suffix().toLower() != u"md"_s)
            continue;
        if (it->is_directory(ec))
            continue;
        names.append(name);
    }
    if (ec)
        return std::unexpected(
            fileError(FileSystemError::Kind::fileReadUnknown, m_root, QString::fromStdString(ec.message())));
    names.sort(); // the listing order for equal dates, the same on every file system

    QList<SavedNoteSummary> notes;
    for (const QString &name : names) {
        const QString path = m_root + u"/"_s + name;
        const QFileInfo info(path);
        // A file that went away after the folder was read fails the whole call rather than being
        // left out.
        if (!info.exists())
            return std::unexpected(fileError(FileSystemError::Kind::fileReadNoSuchFile, path, {}));
        const QDateTime modified = info.lastModified();
        // The id is made new on each call, so it cannot be used to match a note between two
        // listings; the path can.
        notes.append(SavedNoteSummary{QUuid::createUuid(), title(path), path,
                                      modified.isValid() ? modified : distantPast()});
    }
    std::stable_sort(notes.begin(), notes.end(), [](const SavedNoteSummary &a, const SavedNoteSummary &b) {
        return a.modifiedAt > b.modifiedAt;
    });
    limit = std::max<qsizetype>(limit, 0);
    if (notes.size() > limit)
        notes.resize(limit);
    return notes;
}

std::expected<QString, FileSystemError> NoteWriterService::read(const SavedNoteSummary &note, qsizetype limit) const
{
    QFile file(note.file);
    if (!file.open(QIODevice::ReadOnly)) {
        const auto kind = file.error() == QFileDevice::OpenError && !file.exists()
                              ? FileSystemError::Kind::fileReadNoSuchFile
                              : FileSystemError::Kind::fileReadUnknown;
        return std::unexpected(fileError(kind, note.file, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    // `readAll` has no error result of its own; without this check a failed read would pass as a
    // shorter note.
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(fileError(FileSystemError::Kind::fileReadUnknown, note.file, file.errorString()));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily: the conversion to QString runs it, so `hasError` means something
    // only after this line. Stateless makes a sequence broken off at the end of the file an error
    // as well.
    const QString decoded = decoder(bytes);
    if (decoder.hasError())
        return std::unexpected(fileError(FileSystemError::Kind::fileReadInapplicableStringEncoding, note.file, {}));
    const QString trimmed = text::trimmed(decoded);
    if (trimmed.isEmpty())
        return std::unexpected(FileSystemError::of(FileSystemError::Kind::fileReadNoSuchFile));
    return graphemeCut(trimmed, limit, truncationNote);
}

} // namespace tavro
