/*
 * Runs the shell's commands for the menu and the keyboard, and reports on the shortcuts in the
 * model's status line and log. Global shortcuts and the in-window fallbacks for those that could
 * not be had both end in handleShortcut(), which shares its commands with the menu. Windows are
 * reached through the callbacks in ShellActions, each checked before it is called. After the
 * shortcut starts a talk, the model's voice state is watched until it leaves listening, so that a
 * late refusal can still correct the status.
 */
#include "windows/ShellCommands.h"

#include "AppModel.h"

#include <QKeySequence>
#include <QLoggingCategory>
#include <QShortcut>
#include <QWidget>

namespace {
Q_LOGGING_CATEGORY(lcShellCommands, "tavro.shell")
} // namespace

namespace tavro {

namespace {

// In the order the status line names them.
constexpr std::array<ShortcutCommand, 3> statusOrder{ShortcutCommand::toggleTalk, ShortcutCommand::chatBarAtMouse,
                                                     ShortcutCommand::lookAtScreen};

QString role(ShortcutCommand command)
{
    switch (command) {
    case ShortcutCommand::toggleTalk:
        return QStringLiteral("talk/stop");
    case ShortcutCommand::chatBarAtMouse:
        return QStringLiteral("minibar");
    case ShortcutCommand::lookAtScreen:
        return QStringLiteral("look");
    }
    return {};
}

QString why(ShortcutAvailability availability)
{
    return availability == ShortcutAvailability::heldByAnotherProgram ? QStringLiteral("held by another program")
                                                                      : QStringLiteral("could not be installed");
}

// The status texts in handleShortcut() and toggleTalkShortcut() spell out these same combinations,
// so a changed key has to be changed there too.
QKeySequence inAppSequence(ShortcutCommand command)
{
    switch (command) {
    case ShortcutCommand::lookAtScreen:
        return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L);
    case ShortcutCommand::chatBarAtMouse:
        return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M);
    case ShortcutCommand::toggleTalk:
        return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Space);
    }
    return {};
}

ShortcutAvailability availabilityOf(const QList<ShortcutGrab> &grabs, ShortcutCommand command)
{
    for (const ShortcutGrab &grab : grabs) {
        if (grab.command == command)
            return grab.availability;
    }
    // A command without an entry in the list counts as failed, so it is reported as unavailable
    // and gets a fallback.
    return ShortcutAvailability::failed;
}

// "Ctrl+Alt+Space (held by another program)" for each combination that is not ours.
QStringList unavailable(const QList<ShortcutGrab> &grabs)
{
    QStringList names;
    for (ShortcutCommand command : statusOrder) {
        const ShortcutAvailability availability = availabilityOf(grabs, command);
        if (availability != ShortcutAvailability::ready)
            names.append(toText(command) + QStringLiteral(" (") + why(availability) + u')');
    }
    return names;
}

} // namespace

ShellCommands::ShellCommands(AppModel *model, ShellActions actions, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_actions(std::move(actions))
{
    if (m_model) {
        connect(m_model, &AppModel::changed, this, [this](AppModel::Field field) {
            if (field == AppModel::Field::voiceTurnState)
                voiceStateChanged();
        });
    }
}

// The fallbacks are children of the host widget, not of this object, so without this they would
// stay on the host afterwards.
ShellCommands::~ShellCommands() { qDeleteAll(m_fallbacks); }

// If only the look shortcut is held elsewhere, the result is "Shortcuts ready: Ctrl+Alt+Space
// talk/stop, Ctrl+Alt+M minibar. Unavailable: Ctrl+Alt+L (held by another program); these work
// only while a Tavro window is active." With none ready, the first sentence is left out.
QString ShellCommands::installStatus(const QList<ShortcutGrab> &grabs)
{
    const QStringList missing = unavailable(grabs);
    if (missing.isEmpty())
        return allReadyStatus;
    QStringList ready;
    for (ShortcutCommand command : statusOrder) {
        if (availabilityOf(grabs, command) == ShortcutAvailability::ready)
            ready.append(toText(command) + u' ' + role(command));
    }
    QString status;
    if (!ready.isEmpty())
        status = QStringLiteral("Shortcuts ready: ") + ready.join(QStringLiteral(", ")) + QStringLiteral(". ");
    return status + QStringLiteral("Unavailable: ") + missing.join(QStringLiteral(", ")) +
           QStringLiteral("; these work only while a Tavro window is active.");
}

QString ShellCommands::installLogLine(const QList<ShortcutGrab> &grabs)
{
    const QStringList missing = unavailable(grabs);
    if (missing.isEmpty())
        return QStringLiteral("Keyboard shortcuts installed.");
    return QStringLiteral("Keyboard shortcuts unavailable: ") + missing.join(QStringLiteral(", ")) + u'.';
}

void ShellCommands::installKeyboardShortcuts(GlobalShortcuts &shortcuts, QWidget *fallbackHost)
{
    // Connected before install(), so that no activation can come before there is someone to handle
    // it.
    connect(&shortcuts, &GlobalShortcuts::activated, this, [this](ShortcutCommand command) { handleShortcut(command); });
    const QList<ShortcutGrab> grabs = shortcuts.install();
    // Fallbacks from an earlier call must go first: Qt reports two shortcuts with the same keys as
    // ambiguous and does not emit activated for them.
    qDeleteAll(m_fallbacks);
    m_fallbacks.clear();
    if (fallbackHost) {
        for (ShortcutCommand command : statusOrder) {
            if (availabilityOf(grabs, command) == ShortcutAvailability::ready)
                continue;
            auto *shortcut = new QShortcut(inAppSequence(command), fallbackHost);
            // The default context would need the host's own window to be active; this one lets the
            // keys work in the program's other windows too.
            shortcut->setContext(Qt::ApplicationShortcut);
            // A held key runs its command once.
            shortcut->setAutoRepeat(false);
            connect(shortcut, &QShortcut::activated, this, [this, command] { handleShortcut(command); });
            m_fallbacks.append(shortcut);
        }
    }
    if (m_model) {
        m_model->setShortcutStatus(installStatus(grabs));
        m_model->appendLog(installLogLine(grabs));
    }
}

bool ShellCommands::handleShortcut(ShortcutCommand command)
{
    switch (command) {
    case ShortcutCommand::lookAtScreen:
        lookAtScreenFromMenu();
        if (m_model)
            m_model->setShortcutStatus(QStringLiteral("Captured screen command with Ctrl+Alt+L."));
        return true;
    case ShortcutCommand::chatBarAtMouse:
        showChatBarAtMouse();
        if (m_model)
            m_model->setShortcutStatus(QStringLiteral("Opened minibar with Ctrl+Alt+M."));
        return true;
    case ShortcutCommand::toggleTalk:
        // Sets its own status, because the text depends on whether the talk was stopped, started
        // or refused.
        toggleTalkShortcut();
        return true;
    }
    return false;
}

void ShellCommands::toggleTalkShortcut()
{
    if (!m_model)
        return;
    // Any one of the three is enough, so a press while Tavro is only speaking stops it and does
    // not start a new talk.
    const bool active = m_model->isConversationMode() || m_model->isListening() || m_model->isSpeaking();
    if (active) {
        m_model->stopAll();
        showChatBarAtMouse();
        m_model->setShortcutStatus(QStringLiteral("Stopped Tavro with Ctrl+Alt+Space."));
        return;
    }
    showChatBarAtMouse();
    m_model->startConversationMode();
    if (!m_model)
        return;
    // Say so only when listening really started; a refusal is explained by the model.
    const bool started = m_model->isListening();
    m_model->setShortcutStatus(started ? startedListeningStatus : notListeningStatus);
    // Set after startConversationMode() has returned: isListening() above covers what happened
    // during the call, and the watch covers what follows.
    m_watchingStart = started;
}

// While the state is still listening the watch goes on; the first other state ends it, so a
// failure later in the talk leaves the status alone. The text is replaced only if it is still the
// one set at the start, which keeps any newer message.
void ShellCommands::voiceStateChanged()
{
    if (!m_watchingStart || !m_model || m_model->voiceTurnState() == VoiceTurnState::listening)
        return;
    m_watchingStart = false;
    // The recognizer may refuse after it was asked (a microphone that cannot be opened).
    if (m_model->voiceTurnState() == VoiceTurnState::failed && m_model->shortcutStatus() == startedListeningStatus)
        m_model->setShortcutStatus(notListeningStatus);
}

void ShellCommands::openMinibarFromMenu() { showChatBarAtMouse(); }

// Unlike toggleTalkShortcut(), this does not look whether a talk is running: it asks the model to
// start one, and leaves the shortcut status as it is.
void ShellCommands::talkFromMenu()
{
    showChatBarAtMouse();
    if (m_model)
        m_model->startConversationMode();
}

void ShellCommands::lookAtScreenFromMenu()
{
    showChatBarAtMouse();
    if (m_model)
        m_model->submitUserText(lookAtScreenRequest, {});
}

void ShellCommands::openChatFromMenu()
{
    if (m_actions.openChat)
        m_actions.openChat();
}

void ShellCommands::quitFromMenu()
{
    if (m_actions.quit)
        m_actions.quit();
}

// Without a callback this only writes a debug line, and the callers carry on: a look request, for
// example, is still submitted with no bar opened.
void ShellCommands::showChatBarAtMouse()
{
    if (m_actions.showChatBarAtMouse)
        m_actions.showChatBarAtMouse();
    else
        qCDebug(lcShellCommands) << "no window to open at the mouse yet";
}

} // namespace tavro
