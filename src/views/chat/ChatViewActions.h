#pragma once

#include <QUrl>

namespace tavro {

class AppModel;

// The model operations the main window's controls call, one per control. The window
// calls the model through this seam so that a test can see which operation a control
// chose without running it.
class ChatActions {
public:
    virtual ~ChatActions() = default;

    virtual void sendTypedMessage() = 0;
    virtual void chooseAttachments() = 0;
    virtual void captureScreenAttachment() = 0;
    // One dropped file.
    virtual void addAttachment(const QUrl &url) = 0;
    virtual void startListening() = 0;
    virtual void stopListeningAndSend() = 0;
    virtual void startConversationMode() = 0;
    virtual void stopConversationMode() = 0;
    virtual void pauseTask() = 0;
    virtual void stopAll() = 0;
};

// The operations of the application model itself.
class ModelChatActions final : public ChatActions {
public:
    explicit ModelChatActions(AppModel &model) : m_model(model) {}

    void sendTypedMessage() override;
    void chooseAttachments() override;
    void captureScreenAttachment() override;
    void addAttachment(const QUrl &url) override;
    void startListening() override;
    void stopListeningAndSend() override;
    void startConversationMode() override;
    void stopConversationMode() override;
    void pauseTask() override;
    void stopAll() override;

private:
    AppModel &m_model;
};

} // namespace tavro
