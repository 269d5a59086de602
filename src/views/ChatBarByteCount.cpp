/*
 * Formats byte counts for the chat bar by calling fileByteCount.
 */
#include "views/ChatBarByteCount.h"

#include "core/ByteCount.h"

namespace tavro::chatbar {

QString byteCount(qint64 bytes, const QLocale &locale)
{
    return fileByteCount(bytes, locale);
}

} // namespace tavro::chatbar
