/*
 * Records a planned task as a history entry and converts entries to and from JSON. The long texts
 * are capped when the entry is planned and again when it is loaded. toJson writes the fields as
 * they stand, so a long text assigned in between is stored whole unless the code that sets it caps
 * it.
 */
#include "models/TaskHistoryEntry.h"

#include "models/StoredText.h"

namespace tavro {

TaskHistoryEntry TaskHistoryEntry::planned(const AgentTask &task, const QDateTime &now)
{
    TaskHistoryEntry e;
    e.id = QUuid::createUuid();
    e.createdAt = now;
    e.updatedAt = now;
    // The title comes from the task's explanation; the user's own words go to userText.
    e.title = storedMessageText(task.explanation);
    e.userText = storedMessageText(task.userText);
    // Category and risk are kept as texts, so fromJson reads them as plain strings, while state is
    // read back as an enum.
    e.category = toText(task.category);
    e.risk = toText(task.riskLevel);
    e.expectedResult = storedMessageText(task.expectedResult);
    e.requiresConfirmation = task.requiresConfirmation;
    // State and summary are set as a pair. A task that needs confirmation starts as
    // waitingForConfirmation with the text of waitingSummary; otherwise it starts as planned and
    // its summary says it is ready to run.
    if (task.requiresConfirmation) {
        e.state = State::waitingForConfirmation;
        e.summary = waitingSummary();
    } else {
        e.state = State::planned;
        e.summary = QStringLiteral("Planned and ready to run.");
    }
    return e;
}

QJsonObject TaskHistoryEntry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), json::uuidValue(id));
    o.insert(QStringLiteral("createdAt"), json::dateValue(createdAt));
    o.insert(QStringLiteral("updatedAt"), json::dateValue(updatedAt));
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("userText"), userText);
    o.insert(QStringLiteral("category"), category);
    o.insert(QStringLiteral("risk"), risk);
    o.insert(QStringLiteral("expectedResult"), expectedResult);
    o.insert(QStringLiteral("requiresConfirmation"), requiresConfirmation);
    o.insert(QStringLiteral("state"), json::enumValue(state));
    o.insert(QStringLiteral("summary"), summary);
    return o;
}

std::expected<TaskHistoryEntry, json::JsonError> TaskHistoryEntry::fromJson(const QJsonObject &object)
{
    json::ObjectReader r(object, QStringLiteral("a history entry"));
    TaskHistoryEntry e;
    e.id = r.uuid(QStringLiteral("id"));
    e.createdAt = r.date(QStringLiteral("createdAt"));
    e.updatedAt = r.date(QStringLiteral("updatedAt"));
    e.title = r.string(QStringLiteral("title"));
    e.userText = r.string(QStringLiteral("userText"));
    e.category = r.string(QStringLiteral("category"));
    e.risk = r.string(QStringLiteral("risk"));
    e.expectedResult = r.string(QStringLiteral("expectedResult"));
    e.requiresConfirmation = r.boolean(QStringLiteral("requiresConfirmation"));
    e.state = r.enumeration<State>(QStringLiteral("state"));
    e.summary = r.string(QStringLiteral("summary"));
    // The capping below runs only once all reads have succeeded. A text of up to 20,000 UTF-16
    // units comes back unchanged, so loading a short entry alters nothing.
    if (!r.ok())
        return std::unexpected(r.error());
    // Also one stored whole by an earlier version.
    for (QString *text : {&e.title, &e.userText, &e.expectedResult, &e.summary})
        *text = storedMessageText(*text);
    return e;
}

} // namespace tavro
