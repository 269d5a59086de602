#pragma once

#include "platform/Pasteboard.h"

#include <QStringList>

namespace tavro::test {

// A clipboard in memory; `calls` records "clear" and "set:<text>" in order.
class FakePasteboard final : public Pasteboard {
public:
    std::optional<QString> text;
    QStringList calls;

    std::optional<QString> plainText() const override { return text; }
    void clearContents() override
    {
        calls.append(QStringLiteral("clear"));
        text.reset();
    }
    void setPlainText(const QString &value) override
    {
        calls.append(QStringLiteral("set:") + value);
        text = value;
    }
};

} // namespace tavro::test
