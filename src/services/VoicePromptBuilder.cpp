/*
 * Assembles the prompt as one string: the fixed rules, then one line per recent turn, then the
 * memory context. It keeps no state, so the caller passes the session's turns on each call.
 */
#include "services/VoicePromptBuilder.h"

#include "models/StoredText.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

// The last line introduces the turns and ends with a line feed, so the text appended to it starts
// on its own line.
const QString preamble = QStringLiteral(
    "You are Tavro Agent in Live Talk mode, a natural voice assistant for the Linux desktop.\n"
    "\n"
    "Voice rules:\n"
    "- Answer immediately and conversationally.\n"
    "- Keep most replies to one to three short sentences.\n"
    "- Use warm, simple language. Avoid robotic paragraphs.\n"
    "- Do not use markdown, headings, tables, bullet lists, code blocks, or raw URLs in spoken replies.\n"
    "- Ask at most one useful follow-up question.\n"
    "- If the user gives a short follow-up like \"both\", \"that one\", or \"continue\", use the temporary Live Talk context below.\n"
    "- For posting, sending, buying, deleting, account changes, private data sharing, or irreversible actions, ask for clear confirmation before acting.\n"
    "- If an action needs the user to click or grant permission, say that plainly.\n"
    "\n"
    "Temporary Live Talk context only. Do not store this as memory:\n"
);

} // namespace

QString VoicePromptBuilder::systemPrompt(const QString &memoryContext, const QList<ConversationTurn> &sessionTurns)
{
    QStringList lines;
    // Eleven turns start at index 3 and show 3 to 10. Five turns would give 5 - 8 = -3, which the
    // maximum raises to 0; this relies on qsizetype being signed.
    for (qsizetype i = std::max<qsizetype>(0, sessionTurns.size() - turnsShown); i < sessionTurns.size(); ++i) {
        const ConversationTurn &turn = sessionTurns[i];
        QString line = turn.role == ConversationTurn::Role::user ? u"User"_s : u"Tavro"_s;
        if (turn.wasInterrupted)
            line += u" (interrupted)"_s;
        // Capped as a stored message is, so a long spoken reply does not make every later
        // request as large.
        line += u": "_s + storedMessageText(turn.text);
        lines.append(line);
    }
    // Without turns a sentence takes their place, so the introduction above is never left with
    // nothing after it.
    const QString turns = lines.isEmpty() ? u"No prior Live Talk turns in this session."_s : lines.join(u'\n');
    return preamble + turns + u'\n' + memoryContext;
}

} // namespace tavro
