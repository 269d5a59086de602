#pragma once

#include "models/ClipboardServiceError.h"
#include "platform/Pasteboard.h"

#include <QString>

#include <expected>

namespace tavro {

// Reads and writes the plain-text clipboard.
class ClipboardService {
public:
    static inline const QString truncationNote = QStringLiteral("\n\n[Clipboard text was truncated for safety.]");

    explicit ClipboardService(Pasteboard &pasteboard);

    // The clipboard's text, trimmed, cut to `limit` characters plus the truncation note.
    std::expected<QString, ClipboardServiceError> readText(qsizetype limit) const;
    // Replaces the clipboard's contents with the trimmed text.
    std::expected<void, ClipboardServiceError> writeText(const QString &text);

private:
    Pasteboard &m_pasteboard;
};

} // namespace tavro
