#pragma once

#include <QString>

#include <optional>

namespace tavro {

// The system clipboard, plain text only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // The plain-text item; none when the clipboard holds no text.
    virtual std::optional<QString> plainText() const = 0;
    virtual void clearContents() = 0;
    virtual void setPlainText(const QString &text) = 0;
};

} // namespace tavro
