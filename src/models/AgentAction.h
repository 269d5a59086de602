/*
 * Represents one operation as a value: a struct for each case carries its arguments, a variant
 * holds one of them, and the variant's index doubles as the enum that other code switches on or
 * uses as a table position. The structs' order in the variant, the enumerators and the texts
 * therefore have to match position by position. Adding a case means a struct, a variant entry, an
 * enumerator and a text at the same place, and a new count. Callers build an AgentAction from a
 * case struct, ask kind() which one it holds, and reach the arguments through as().
 */
#pragma once

#include "core/EnumText.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <variant>

namespace tavro {

// The 35 operations a task can perform. Cases with arguments are structs named after
// the case; the variant's index is the ActionKind.
namespace action {

struct OpenApp {
    QString name;
    bool operator==(const OpenApp &) const = default;
};
struct OpenWebsite {
    QUrl url;
    // Addresses are equal when their texts are.
    bool operator==(const OpenWebsite &o) const { return url.toString() == o.url.toString(); }
};
struct DraftOnly {
    QString topic;
    bool operator==(const DraftOnly &) const = default;
};
struct CreateWebsite {
    QString prompt;
    bool operator==(const CreateWebsite &) const = default;
};
struct ClickElement {
    qint64 index = 0; // as the user said it: a number beyond any element stays that number
    bool operator==(const ClickElement &) const = default;
};
struct BrowserSearch {
    QString query;
    bool operator==(const BrowserSearch &) const = default;
};
struct OpenBrowserCandidate {
    // No number and the number 0 are different values, also under ==. Nothing here checks the
    // range.
    std::optional<qint64> index; // as the user wrote it
    // Plain text, unrelated to ActionKind. Absent and empty text compare as different.
    std::optional<QString> kind;
    bool operator==(const OpenBrowserCandidate &) const = default;
};
struct TypeText {
    QString text;
    bool operator==(const TypeText &) const = default;
};
struct PressShortcut {
    QString shortcut;
    bool operator==(const PressShortcut &) const = default;
};
struct RunRoutine {
    // Only the identity is carried, so whoever performs the action has to look the routine up and
    // handle one that is gone.
    QUuid id;
    bool operator==(const RunRoutine &) const = default;
};
struct CreateRoutine {
    QString title;
    QString prompt;
    bool operator==(const CreateRoutine &) const = default;
};
struct RunSubagents {
    QString prompt;
    bool operator==(const RunSubagents &) const = default;
};
struct LookAtScreen {
    QString prompt;
    bool operator==(const LookAtScreen &) const = default;
};
struct SummarizeClipboard {
    QString instruction;
    bool operator==(const SummarizeClipboard &) const = default;
};
struct OpenNote {
    // Absent when no number was given, which is not the same as note 0.
    std::optional<qint64> index; // as the user wrote it
    bool operator==(const OpenNote &) const = default;
};
struct ReadNote {
    std::optional<qint64> index; // as the user wrote it
    bool operator==(const ReadNote &) const = default;
};
struct FocusApp {
    QString name;
    bool operator==(const FocusApp &) const = default;
};
struct Scroll {
    // Free text and not an enum, so the type admits any string, and == tells "Down" from "down".
    QString direction;
    bool operator==(const Scroll &) const = default;
};
struct NeedsConfirmation {
    QString summary;
    bool operator==(const NeedsConfirmation &) const = default;
};

// Cases without arguments.
#define TAVRO_PLAIN_ACTION(Name)                                                                                       \
    struct Name {                                                                                                      \
        bool operator==(const Name &) const = default;                                                                 \
    };
// Each line makes an empty struct. They need separate types although they hold nothing, because
// the variant tells its cases apart by type; two values of the same one are always equal. The
// namespace also keeps action::AdvancedComputerUseReport apart from the report struct of the same
// name in tavro. The macro is undefined afterwards so that it doesn't reach the files that include
// this one.
TAVRO_PLAIN_ACTION(ChatOnly)
TAVRO_PLAIN_ACTION(ReportActiveApp)
TAVRO_PLAIN_ACTION(ReportComputerControlStatus)
TAVRO_PLAIN_ACTION(InspectVisibleElements)
TAVRO_PLAIN_ACTION(BrowserInspect)
TAVRO_PLAIN_ACTION(ListRoutines)
TAVRO_PLAIN_ACTION(McpStatus)
TAVRO_PLAIN_ACTION(AdvancedComputerUseReport)
TAVRO_PLAIN_ACTION(ListRunningApps)
TAVRO_PLAIN_ACTION(ShowLaunchReadiness)
TAVRO_PLAIN_ACTION(ExportDiagnosticsReport)
TAVRO_PLAIN_ACTION(OpenDiagnosticsFolder)
TAVRO_PLAIN_ACTION(CopyLastAssistantMessage)
TAVRO_PLAIN_ACTION(SaveLastAssistantMessage)
TAVRO_PLAIN_ACTION(OpenNotesFolder)
TAVRO_PLAIN_ACTION(ListNotes)
#undef TAVRO_PLAIN_ACTION

} // namespace action

// The case of an action, in declaration order (also the variant's order).
enum class ActionKind {
    // Values are implicit and start at 0: the cases with arguments take 0 to 18 and the plain ones
    // 19 (chatOnly) to 34 (listNotes). Inserting an enumerator in the middle shifts those after
    // it, so the variant, the texts and the task defaults table must shift with it.
    openApp,
    openWebsite,
    draftOnly,
    createWebsite,
    clickElement,
    browserSearch,
    openBrowserCandidate,
    typeText,
    pressShortcut,
    runRoutine,
    createRoutine,
    runSubagents,
    lookAtScreen,
    summarizeClipboard,
    openNote,
    readNote,
    focusApp,
    scroll,
    needsConfirmation,
    chatOnly,
    reportActiveApp,
    reportComputerControlStatus,
    inspectVisibleElements,
    browserInspect,
    listRoutines,
    mcpStatus,
    advancedComputerUseReport,
    listRunningApps,
    showLaunchReadiness,
    exportDiagnosticsReport,
    openDiagnosticsFolder,
    copyLastAssistantMessage,
    saveLastAssistantMessage,
    openNotesFolder,
    listNotes,
};

template <>
struct EnumTexts<ActionKind> {
    // Looked up by the enumerator's value, and each text spells its enumerator. The size is
    // written out, so too many texts fail to compile, but too few do not: the last entries would
    // then be empty.
    static constexpr std::array<std::u16string_view, 35> texts{
        u"openApp", u"openWebsite", u"draftOnly", u"createWebsite", u"clickElement", u"browserSearch",
        u"openBrowserCandidate", u"typeText", u"pressShortcut", u"runRoutine", u"createRoutine", u"runSubagents",
        u"lookAtScreen", u"summarizeClipboard", u"openNote", u"readNote", u"focusApp", u"scroll",
        u"needsConfirmation", u"chatOnly", u"reportActiveApp", u"reportComputerControlStatus",
        u"inspectVisibleElements", u"browserInspect", u"listRoutines", u"mcpStatus", u"advancedComputerUseReport",
        u"listRunningApps", u"showLaunchReadiness", u"exportDiagnosticsReport", u"openDiagnosticsFolder",
        u"copyLastAssistantMessage", u"saveLastAssistantMessage", u"openNotesFolder", u"listNotes"};
};

// One operation with its arguments: a sum type over the structs above.
//
//   AgentAction a = action::OpenApp{u"Safari"_s};
//   if (const auto *open = a.as<action::OpenApp>()) use(open->name);
//   switch (a.kind()) { case ActionKind::openApp: ... }
class AgentAction {
public:
    using Variant = std::variant<action::OpenApp, action::OpenWebsite, action::DraftOnly, action::CreateWebsite,
                                 action::ClickElement, action::BrowserSearch, action::OpenBrowserCandidate,
                                 action::TypeText, action::PressShortcut, action::RunRoutine, action::CreateRoutine,
                                 action::RunSubagents, action::LookAtScreen, action::SummarizeClipboard,
                                 action::OpenNote, action::ReadNote, action::FocusApp, action::Scroll,
                                 action::NeedsConfirmation, action::ChatOnly, action::ReportActiveApp,
                                 action::ReportComputerControlStatus, action::InspectVisibleElements,
                                 action::BrowserInspect, action::ListRoutines, action::McpStatus,
                                 action::AdvancedComputerUseReport, action::ListRunningApps,
                                 action::ShowLaunchReadiness, action::ExportDiagnosticsReport,
                                 action::OpenDiagnosticsFolder, action::CopyLastAssistantMessage,
                                 action::SaveLastAssistantMessage, action::OpenNotesFolder, action::ListNotes>;
    // Guards the count only. Two cases swapped in the list above still pass, and kind() would then
    // report each as the other.
    static_assert(std::variant_size_v<Variant> == 35);

    // A variant left to itself would start as its first case, OpenApp with an empty name. ChatOnly
    // is chosen explicitly, so an action nobody has set, as in a default-made AgentTask, asks for
    // nothing to be opened.
    AgentAction()
        : m_value(action::ChatOnly{})
    {
    }
    // Takes part only for types the variant can be built from, so an unrelated type is refused at
    // the call and std::is_constructible answers truthfully for AgentAction. A whole Variant is
    // accepted as well as a single case. The value is taken by copy and moved on, so a temporary's
    // strings are not copied again.
    template <typename T>
        requires std::is_constructible_v<Variant, T>
    AgentAction(T value) // NOLINT(google-explicit-constructor): an action is any one of its cases
        : m_value(std::move(value))
    {
    }

    // The cast is right only while both lists share one order: a held Scroll has index 17, which
    // is ActionKind::scroll.
    ActionKind kind() const { return static_cast<ActionKind>(m_value.index()); }
    const Variant &value() const { return m_value; }

    // Null when another case is held, so test the result before using it. The pointer leads into
    // this action's own storage: it must not be used after the action is assigned to or destroyed.
    // A type that is not one of the cases doesn't compile.
    template <typename T>
    const T *as() const
    {
        return std::get_if<T>(&m_value);
    }

    // Two actions are equal when they hold the same case and that case's own == agrees, so
    // websites compare by their address text.
    bool operator==(const AgentAction &) const = default;

private:
    Variant m_value;
};

} // namespace tavro
