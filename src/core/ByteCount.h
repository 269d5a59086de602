#pragma once

#include <QLocale>
#include <QString>

namespace tavro {

// A file's size the way file managers count it, 1000 bytes to the kilobyte: "Zero KB",
// "1 byte", "532 bytes", "2 KB", "1.5 MB", "1.23 GB". Kilobytes are whole, megabytes have
// one decimal, larger units two; trailing zeros are dropped.
QString fileByteCount(qint64 bytes, const QLocale &locale = QLocale());

} // namespace tavro
