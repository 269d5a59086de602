/*
 * Derives what the chat bar says and offers from a ChatBarState snapshot, without keeping or
 * changing any state. The bubble text comes from a chain of early returns, so the order of its
 * tests is the priority of its sources. The primary button's action, icon and help all switch on
 * primaryRule, which keeps what the button promises in step with what it does.
 */
#include "views/chatbar/ChatBarPresenter.h"

#include "core/TextUtils.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tavro::chatbar {

namespace {

bool isBlank(const QString &text) { return text::trimmed(text).isEmpty(); }

// The three rows of the primary button, tried in order.
enum class PrimaryRule { send, sendVoice, dictate };

// Listening decides between the rows: typed text gives send while not listening, but sendVoice
// while listening outside conversation mode. Listening in conversation mode gives dictate, even
// with text or attachments pending.
PrimaryRule primaryRule(const ChatBarState &s)
{
    const bool input = hasTypedInput(s) || !s.pendingAttachments.isEmpty();
    if (input && !s.isListening)
        return PrimaryRule::send;
    if (s.isListening && !s.isConversationMode)
        return PrimaryRule::sendVoice;
    return PrimaryRule::dictate;
}

} // namespace

QString previewText(const ChatBarState &s)
{
    const bool voice = s.isConversationMode || s.isListening || s.isSpeaking;
    // Words already in the text field replace the hint only while listening; when speaking, or in
    // conversation mode without listening, the hint is returned even if text is typed.
    if (voice && s.isListening && !isBlank(s.typedMessage))
        return s.typedMessage;
    if (voice)
        return s.voiceHint;
    // Outside idle the setup sentence gives way, so running work can still report itself below.
    if (s.setupNeedsAttention && s.status == AppStatus::idle)
        return setupSentence;
    if (!s.browserCandidates.isEmpty()) {
        const BrowserResultCandidate &first = s.browserCandidates.first();
        return first.summary() + u". Say open result 1, or click element "_s + QString::number(first.elementID)
               + u" after confirmation."_s;
    }
    // The first unfinished step in list order; when every step is finished, the search falls
    // through to the current activity.
    const auto step = std::ranges::find_if(s.taskRunSteps, &TaskRunStep::isUnfinished);
    if (step != s.taskRunSteps.end())
        return step->title;
    if (s.currentActivity)
        return *s.currentActivity;
    if (s.pendingConfirmation)
        return s.pendingConfirmation->explanation;
    // Walks from the newest message back, so a user message sent after the last reply does not
    // hide that reply.
    for (auto it = s.messages.crbegin(); it != s.messages.crend(); ++it) {
        if (it->role == ChatMessage::Role::assistant)
            return it->content;
    }
    return idleSentence;
}

bool showsTypingIndicator(const ChatBarState &s)
{
    if (s.status == AppStatus::thinking || s.status == AppStatus::working)
        return true;
    if (s.isSpeaking)
        return true;
    // While listening, the dots stand in for words not yet there; text of only whitespace still
    // counts as none.
    return s.isListening && isBlank(s.typedMessage);
}

NamedColor statusColor(AppStatus status)
{
    switch (status) {
    case AppStatus::idle: return NamedColor::green;
    case AppStatus::listening: return NamedColor::mint;
    case AppStatus::thinking: return NamedColor::blue;
    case AppStatus::working: return NamedColor::blue;
    case AppStatus::waitingForConfirmation: return NamedColor::orange;
    case AppStatus::completed: return NamedColor::green;
    case AppStatus::failed: return NamedColor::red;
    case AppStatus::paused: return NamedColor::yellow;
    case AppStatus::stopped: return NamedColor::red;
    }
    // Reached only by a value outside the enumerators; with no default label, compilers can warn
    // when a new status is not handled.
    return NamedColor::green;
}

bool hasTypedInput(const ChatBarState &s) { return !isBlank(s.typedMessage); }

PrimaryAction primaryAction(const ChatBarState &s)
{
    switch (primaryRule(s)) {
    case PrimaryRule::send: return PrimaryAction::sendTypedMessage;
    case PrimaryRule::sendVoice: return PrimaryAction::stopListeningAndSend;
    case PrimaryRule::dictate: return PrimaryAction::toggleDictation;
    }
    return PrimaryAction::toggleDictation;
}

QString primaryActionIcon(const ChatBarState &s)
{
    return primaryRule(s) == PrimaryRule::dictate ? u"mic.fill"_s : u"paperplane.fill"_s;
}

QString primaryActionHelp(const ChatBarState &s)
{
    switch (primaryRule(s)) {
    case PrimaryRule::send: return u"Send"_s;
    case PrimaryRule::sendVoice: return u"Send voice"_s;
    case PrimaryRule::dictate: return u"Speak into the text field"_s;
    }
    return {};
}

bool primaryActionIsActive(const ChatBarState &s)
{
    const bool input = hasTypedInput(s) || !s.pendingAttachments.isEmpty();
    return input || (s.isListening && !s.isConversationMode);
}

LiveTalkButton liveTalkButton(bool isConversationMode)
{
    if (isConversationMode)
        return {u"stop.fill"_s, true, NamedColor::red, u"Stop live conversation"_s,
                LiveTalkButton::Action::stopConversationMode};
    return {u"waveform"_s, false, NamedColor::blue, u"Start live conversation"_s,
            LiveTalkButton::Action::startConversationMode};
}

QList<ChatAttachment> removingAttachment(QList<ChatAttachment> attachments, const QUuid &id)
{
    attachments.removeIf([&](const ChatAttachment &a) { return a.id == id; });
    return attachments;
}

} // namespace tavro::chatbar
