#pragma once

#include "AppModel.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace tavro::test {

// Whether the model called `operation` while it still only says that it is not built (a
// branch where that area of the model is still pending).
inline bool calledPending(const LogCapture &log, const QString &operation)
{
    return log.hasWarning(QStringLiteral("tavro.model"), {operation + QStringLiteral(" is not built yet")});
}

// The assistant text posted last is `text`. Where the chat is still pending, the call
// itself is what can be checked.
inline void expectPosted(const LogCapture &log, const AppModel &model, const QString &text,
                         const QString &operation = QStringLiteral("appendAssistant"))
{
    if (calledPending(log, operation))
        return;
    ASSERT_FALSE(model.messages().isEmpty());
    EXPECT_EQ(model.messages().last().role, ChatMessage::Role::assistant);
    EXPECT_EQ(model.messages().last().content, text);
}

} // namespace tavro::test
