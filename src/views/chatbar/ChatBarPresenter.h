#pragma once

#include "views/components/ViewColor.h"
#include "views/chatbar/ChatBarState.h"

#include <QList>
#include <QString>
#include <QUuid>

// What the chat bar shows for a state of the application model: the bubble's text and
// typing dots, the status dot and the command bar's buttons. Pure functions; the view
// reads the model into a ChatBarState and calls the model's operation they name.
namespace tavro::chatbar {

inline const QString setupSentence = QStringLiteral(
    "Open Settings in the main window, save an API key, then press Test. I can open websites now, but AI answers "
    "need setup.");
inline const QString idleSentence =
    QStringLiteral("Ask me anything, or use conversation mode for a back-and-forth voice chat.");

// The fixed texts of the command bar.
inline const QString statusLabel = QStringLiteral("Tavro status");
inline const QString attachHelp = QStringLiteral("Attach photos, videos, or files");
inline const QString openFullChatHelp = QStringLiteral("Open full Tavro Agent");
inline const QString emergencyStopHelp = QStringLiteral("Emergency stop");

// The bubble's text.
QString previewText(const ChatBarState &state);
// The typing dots in the bubble's header.
bool showsTypingIndicator(const ChatBarState &state);
// The small dot on the command bar's status icon.
NamedColor statusColor(AppStatus status);

// Typed text with at least one visible character.
bool hasTypedInput(const ChatBarState &state);

// The model operation the primary button calls when pressed.
enum class PrimaryAction { sendTypedMessage, stopListeningAndSend, toggleDictation };

PrimaryAction primaryAction(const ChatBarState &state);
QString primaryActionIcon(const ChatBarState &state);
QString primaryActionHelp(const ChatBarState &state);
bool primaryActionIsActive(const ChatBarState &state);

// The Live Talk button: it stops Live Talk while it runs, otherwise starts it.
struct LiveTalkButton {
    enum class Action { startConversationMode, stopConversationMode };
    QString systemImage;
    bool isActive = false;
    NamedColor tint = NamedColor::blue;
    QString help;
    Action action = Action::startConversationMode;
    bool operator==(const LiveTalkButton &) const = default;
};
LiveTalkButton liveTalkButton(bool isConversationMode);

// The pending attachments after a chip's remove button: every entry with that id goes,
// the others keep their order.
QList<ChatAttachment> removingAttachment(QList<ChatAttachment> attachments, const QUuid &id);

} // namespace tavro::chatbar
