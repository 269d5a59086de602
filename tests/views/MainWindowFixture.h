#pragma once

#include "AppModel.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "views/chat/ChatViewActions.h"

#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

namespace tavro::test {

// Records which model operation each control chose, in order.
class RecordingActions final : public ChatActions {
public:
    QStringList calls;
    QList<QUrl> added;

    void sendTypedMessage() override { calls << QStringLiteral("sendTypedMessage"); }
    void chooseAttachments() override { calls << QStringLiteral("chooseAttachments"); }
    void captureScreenAttachment() override { calls << QStringLiteral("captureScreenAttachment"); }
    // Recorded under the plural name, so expectations must look for addAttachments; the address
    // itself goes to the second list, in the same order.
    void addAttachment(const QUrl &url) override
    {
        calls << QStringLiteral("addAttachments");
        added << url;
    }
    void startListening() override { calls << QStringLiteral("startListening"); }
    void stopListeningAndSend() override { calls << QStringLiteral("stopListeningAndSend"); }
    void startConversationMode() override { calls << QStringLiteral("startConversationMode"); }
    void stopConversationMode() override { calls << QStringLiteral("stopConversationMode"); }
    void pauseTask() override { calls << QStringLiteral("pauseTask"); }
    void stopAll() override { calls << QStringLiteral("stopAll"); }
};

// The model started over doubles, with onboarding done, and the recorded actions.
class MainWindowTest : public ::testing::Test {
protected:
    // The model is bound to what the harness starts, so harness must stay declared before model:
    // members are initialised in the order of declaration.
    MainWindowTest() : model(harness.start({.onboardingCompleted = true})) {}

    static ChatMessage message(ChatMessage::Role role, const QString &text, QList<ChatAttachment> attachments = {})
    {
        return ChatMessage::make(role, text, QDateTime::currentDateTimeUtc(), std::move(attachments));
    }
    static ChatAttachment attachment(const QString &name, ChatAttachment::Kind kind, qint64 bytes)
    {
        // Only describes a file: nothing is created at that path, and the size is whatever the
        // test gives.
        return {QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/home/user/") + name), name, kind, bytes, {}};
    }

    ModelHarness harness;
    AppModel &model;
    RecordingActions actions;
};

} // namespace tavro::test
