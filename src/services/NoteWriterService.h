#pragma once

#include "models/FileSystemError.h"
#include "models/SavedNoteSummary.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace tavro {

// Markdown notes, one file per note, in one folder under the user's Documents.
class NoteWriterService {
public:
    static inline const QString defaultTitle = QStringLiteral("Tavro Agent Note");
    static inline const QString truncationNote = QStringLiteral("\n\n[Note was truncated for chat.]");

    // No folder: <Documents>/Tavro Agent/Notes. Nothing is created until it is needed.
    explicit NoteWriterService(std::optional<QString> rootDirectory = std::nullopt);

    const QString &rootDirectory() const { return m_root; }
    static QString defaultDirectory();

    std::expected<QString, FileSystemError> ensureNotesDirectory() const;
    // Writes a new note file; an existing note is never replaced: a name already taken
    // gets "-2", "-3", ... before its extension.
    std::expected<SavedNoteResult, FileSystemError> save(const QString &title, const QString &body,
                                                         const QDateTime &createdAt) const;
    // Newest first, at most `limit`.
    std::expected<QList<SavedNoteSummary>, FileSystemError> listNotes(qsizetype limit) const;
    // The whole file, trimmed, cut to `limit` characters plus the truncation note.
    std::expected<QString, FileSystemError> read(const SavedNoteSummary &note, qsizetype limit) const;

    static QString slug(const QString &title);
    static QString title(const QString &file);
    static QString content(const QString &title, const QString &body, const QDateTime &createdAt);

private:
    QString m_root;
};

} // namespace tavro
