#pragma once

#include <QString>

#include <optional>

namespace tavro {

// The text of every page of a PDF, pages joined by a newline; none when the file cannot
// be opened, is locked or damaged. Blocking: large files belong on a worker thread.
std::optional<QString> popplerPdfText(const QString &path);

} // namespace tavro
