#pragma once

#include "models/AgentTask.h"
#include "models/SafetyMode.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace tavro {

// Turns one request and the safety mode into exactly one task, by fixed phrase rules on
// the lower-cased text. No model is asked and nothing is read; the same request under the
// same mode always gives the same task apart from its fresh id. Keeps no state, so it is
// safe to call from any thread.
class AgentPlanner {
public:
    // `userText` is what the user asked (trimmed by the caller); `attachmentNotes` is the
    // description of attached files exactly as the caller appends it to the request (it
    // starts with its own separator), empty without attachments.
    //
    // Attachments can make a request more careful, never make it act: only the draft-only
    // check and the high-risk check read the notes. Every other rule matches, and takes its
    // arguments from, the user's own text. Texts that carry the request on to the model or
    // the user (the task's userText, summaries, prompts, topics, routine drafts) keep the
    // whole text, notes included.
    AgentTask plan(const QString &userText, const QString &attachmentNotes, SafetyMode safetyMode) const;
    AgentTask plan(const QString &userText, SafetyMode safetyMode) const { return plan(userText, {}, safetyMode); }

    // Phrase tests. Each takes the lower-cased text.
    static bool isHighRiskRequest(QStringView lowered);
    static bool asksForExternalAction(QStringView lowered);
    static bool asksToLookAtScreen(QStringView lowered);
    static bool asksToExportDiagnostics(QStringView lowered);
    static bool asksToOpenDiagnosticsFolder(QStringView lowered);
    static bool asksForLaunchReadiness(QStringView lowered);
    static bool asksForClipboardSummary(QStringView lowered);
    static bool asksToCopyLastAnswer(QStringView lowered);
    static bool asksToSaveLastAnswer(QStringView lowered);
    static bool asksToOpenNotes(QStringView lowered);
    static bool asksToReadNote(QStringView lowered);
    static bool asksToOpenNote(QStringView lowered);
    static bool asksToListNotes(QStringView lowered);

    // The first run of numeric characters that reads as a plain ASCII decimal within 64 bits.
    static std::optional<qint64> firstNumber(QStringView text);

    // Extractors of the user's own words: they find their prefix in `lowered` and cut the
    // result from `text`, in its own letter case.
    static std::optional<QString> focusAppName(QStringView text, QStringView lowered);
    static std::optional<QString> textToType(QStringView text, QStringView lowered);
    static std::optional<QString> browserSearchQuery(QStringView text, QStringView lowered);

    static std::optional<QString> shortcutToPress(QStringView lowered);
    static std::optional<qint64> clickElementIndex(QStringView lowered);

    struct BrowserCandidateIntent {
        std::optional<qint64> index;
        std::optional<QString> kind; // never filled here; the model may match one later
        bool operator==(const BrowserCandidateIntent &) const = default;
    };
    static std::optional<BrowserCandidateIntent> browserCandidateOpenIntent(QStringView lowered);

    struct RoutineDraft {
        QString title;
        QString prompt;
        bool operator==(const RoutineDraft &) const = default;
    };
    static RoutineDraft routineDraft(QStringView text, QStringView lowered);
};

} // namespace tavro
