#pragma once

// The answer road the way the model's own tests reach it: the stream, its fallbacks and
// the end of the reply, without the keyring.
#include "AppModel.h"
#include "services/OpenAICompatibleClient.h"

#include <QCoroTask>

namespace tavro::test {

struct TaskProbe {
    // `speaks`: as in Live Talk, the reply is spoken once it is complete.
    static QCoro::Task<void> answer(AppModel &model, OpenAICompatibleClient client, QList<ChatMessage> messages,
                                    bool speaks = false)
    {
        const CancelToken never;
        auto response = co_await model.askAIStreaming(client, messages, speaks, never);
        if (response)
            model.completeStreamedAssistant(response->text, response->streamedMessageID, speaks);
    }

    // What Live Talk last handed to the voice.
    static const QString &lastSpokenReply(const AppModel &model) { return model.m_lastSpokenReply; }
};

} // namespace tavro::test
