/*
 * Trims text on its way from and to the clipboard and treats blank text as no text in both
 * directions.
 */
#include "services/ClipboardService.h"

#include "core/TextUtils.h"

#include <algorithm>

namespace tavro {

ClipboardService::ClipboardService(Pasteboard &pasteboard)
    : m_pasteboard(pasteboard)
{
}

std::expected<QString, ClipboardServiceError> ClipboardService::readText(qsizetype limit) const
{
    const std::optional<QString> raw = m_pasteboard.plainText();
    if (!raw)
        return std::unexpected(ClipboardServiceError::noText());
    const QString trimmed = text::trimmed(*raw);
    if (trimmed.isEmpty())
        return std::unexpected(ClipboardServiceError::noText());
    // A negative limit counts as zero, which leaves just the note. The note is added on top of the
    // limit, not counted within it.
    limit = std::max<qsizetype>(limit, 0);
    if (text::graphemeCount(trimmed) > limit)
        return text::graphemePrefix(trimmed, limit) + truncationNote;
    return trimmed;
}

std::expected<void, ClipboardServiceError> ClipboardService::writeText(const QString &text)
{
    const QString trimmed = text::trimmed(text);
    if (trimmed.isEmpty())
        return std::unexpected(ClipboardServiceError::noText());
    // Clearing comes after the blank check, so a refused write leaves the old contents in place.
    m_pasteboard.clearContents();
    m_pasteboard.setPlainText(trimmed);
    return {};
}

} // namespace tavro
