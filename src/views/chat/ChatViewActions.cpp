/*
 * Carries out the window's actions by passing them straight to the application model, with no
 * state or decision of its own.
 */
#include "views/chat/ChatViewActions.h"

#include "AppModel.h"

namespace tavro {

// The awaitable operations run on by themselves; the window does not wait for them.
void ModelChatActions::sendTypedMessage() { m_model.sendTypedMessage(); }
void ModelChatActions::chooseAttachments() { [[maybe_unused]] auto job = m_model.chooseAttachments(); }
void ModelChatActions::captureScreenAttachment() { [[maybe_unused]] auto job = m_model.captureScreenAttachment(); }
// The model takes a list, so the single address is wrapped in one; a drop of several files reaches
// the model as several lists of one.
void ModelChatActions::addAttachment(const QUrl &url) { [[maybe_unused]] auto job = m_model.addAttachments({url}); }
void ModelChatActions::startListening() { m_model.startListening(); }
void ModelChatActions::stopListeningAndSend() { m_model.stopListeningAndSend(); }
void ModelChatActions::startConversationMode() { m_model.startConversationMode(); }
void ModelChatActions::stopConversationMode() { m_model.stopConversationMode(); }
void ModelChatActions::pauseTask() { m_model.pauseTask(); }
void ModelChatActions::stopAll() { m_model.stopAll(); }

} // namespace tavro
