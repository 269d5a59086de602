#pragma once

#include "platform/Pasteboard.h"

namespace tavro {

// The system clipboard through QClipboard (needs a QGuiApplication).
class QtPasteboard final : public Pasteboard {
public:
    std::optional<QString> plainText() const override;
    void clearContents() override;
    void setPlainText(const QString &text) override;
};

} // namespace tavro
