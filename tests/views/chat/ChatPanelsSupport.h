#pragma once

#include "AppModel.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "views/TabsTestSupport.h"
#include "views/chat/ChatViewActions.h"

namespace tavro::test {

// The chat view's own controls are not under test here; they do nothing.
class IdleChatActions final : public ChatActions {
public:
    void sendTypedMessage() override {}
    void chooseAttachments() override {}
    void captureScreenAttachment() override {}
    void addAttachment(const QUrl &) override {}
    void startListening() override {}
    void stopListeningAndSend() override {}
    void startConversationMode() override {}
    void stopConversationMode() override {}
    void pauseTask() override {}
    void stopAll() override {}
};

} // namespace tavro::test
