/*
 * Describes the failure to get text from the clipboard, pairing a case with the sentence shown for
 * it.
 */
#pragma once

#include <QString>

namespace tavro {

struct ClipboardServiceError {
    enum class Case { noText };
    Case kind = Case::noText;

    static ClipboardServiceError noText() { return {Case::noText}; }
    QString message() const { return QStringLiteral("The clipboard does not contain readable text."); }
    bool operator==(const ClipboardServiceError &) const = default;
};

} // namespace tavro
