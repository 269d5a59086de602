#pragma once

// The answer road the way the model's own tests reach it: the stream, its fallbacks and
// the end of the reply, without the keyring.
#include "AppModel.h"
#include "services/OpenAICompatibleClient.h"

#include <QCoroTask>

namespace tavro::test {

struct TaskProbe {
    static QCoro::Task<void> answer(AppModel &model, OpenAICompatibleClient client, QList<ChatMessage> messages)
    {
        const CancelToken never;
        auto response = co_await model.askAIStreaming(client, messages, false, never);
        if (response)
            model.completeStreamedAssistant(response->text, response->streamedMessageID, false);
    }
};

} // namespace tavro::test
