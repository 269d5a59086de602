/*
 * Keeps the user's saved routines and memories and acts on them. A loop looks for due routines
 * once a minute and turns the first one into a confirmation request. A routine the user starts
 * goes through runRoutine, which builds a task around its id, while runRoutineByID stamps the run
 * times and puts the prompt to the AI. Each change to either list follows one pattern: copy the
 * member, edit the copy, hand it to assign, then save the member to its store.
 */
#include "AppModel.h"

#include "core/Clock.h"
#include "core/TextUtils.h"
#include "services/AgentPlanner.h"
#include "services/MemoryStore.h"
#include "services/RoutineService.h"
#include "services/RoutineStore.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

// New memories go in front, so when a 51st is added the last one in the list, the earliest added,
// is dropped.
constexpr qsizetype kMaxMemories = 50;
// The pause between two checks, so a routine can be offered about a minute after it falls due, or
// later while the model is busy.
constexpr auto kMonitorInterval = std::chrono::seconds(60);

// Tested in this order against the lower-cased text.
const std::array<QString, 9> kSensitivePhrases{u"api key"_s,     u"apikey"_s,      u"password"_s,
                                               u"passcode"_s,    u"secret key"_s,  u"private key"_s,
                                               u"credit card"_s, u"cvv"_s,         u"bank account"_s};

// Gives a position rather than a pointer because the callers edit a copy of the list at the same
// index. The result is -1 when no routine has the id.
qsizetype indexOfRoutine(const QList<AgentRoutine> &routines, const QUuid &id)
{
    for (qsizetype i = 0; i < routines.size(); ++i) {
        if (routines[i].id == id)
            return i;
    }
    return -1;
}

} // namespace

void AppModel::startRoutineMonitor()
{
    m_routineMonitorTask.start([this](CancelToken token) { return routineMonitorLoop(token); });
}

// The first check runs before the first sleep, so a routine that came due earlier is considered as
// soon as the loop starts. The model can go away during a sleep, so the guard is tested again
// before each check.
QCoro::Task<void> AppModel::routineMonitorLoop(CancelToken token)
{
    const JobGuard alive = guard(token);
    // Taken before the first wait, so the loop itself does not reach through the model for the
    // clock after a sleep.
    Clock &clock = m_platform.clock;
    while (!token.isCancelled()) {
        if (alive)
            checkDueRoutines();
        co_await clock.sleep(kMonitorInterval, token);
    }
}

// Offers one due routine per pass and does not run it. Further due routines keep their dates and
// get their turn in a later pass, once the model is idle again.
void AppModel::checkDueRoutines()
{
    // The offer below sets both of these, so later passes stop here until the question is settled.
    // It also keeps an offer from cutting into a request that is still at work.
    if (m_pendingConfirmation || m_status != AppStatus::idle)
        return;
    const QDateTime now = m_platform.clock.now();
    const QList<AgentRoutine> due = RoutineService::dueRoutines(m_routines, now);
    if (due.isEmpty())
        return;
    // dueRoutines returns routines, not positions, so the stored one is looked up again by its id.
    const qsizetype index = indexOfRoutine(m_routines, due.first().id);
    if (index < 0)
        return;

    // Moved past the next minute whatever the user answers, so it is offered only once.
    QList<AgentRoutine> routines = m_routines;
    AgentRoutine &routine = routines[index];
    // A check at 09:00:30 looks for the next run from 09:01:30 on.
    routine.nextRunAt = RoutineService::nextRunDate(routine.schedule, now.addSecs(60));
    // Copied before the move below: `routine` refers into `routines` and must not be read once
    // that list is moved away.
    const AgentRoutine offered = routine;
    assign(Field::routines, m_routines, std::move(routines));
    // The new date is stored before the offer appears, so a restart with the question still open
    // does not bring the same run back.
    m_routineStore.save(m_routines);

    // A paused request left behind is not taken up again; the offer is a task of its own.
    m_currentTask.cancel();
    const AgentTask task = routineTask(offered, true);
    recordTaskPlanned(task);
    assign(Field::pendingConfirmation, m_pendingConfirmation, task);
    assign(Field::status, m_status, AppStatus::waitingForConfirmation);
    assign(Field::routineStatus, m_routineStatus, offered.title + u" is ready. Confirm to run it."_s);
    appendNotice(u"Routine ready: "_s + offered.title + u". Confirm when you want me to run it."_s);
    appendLog(u"Routine due and waiting for confirmation: "_s + offered.title);
}

// The words are in lower case and are matched with case, so the text compared with them must be
// lower-cased first.
const QStringList &AppModel::routineCommandWords()
{
    static const QStringList words{u"run routine"_s, u"start routine"_s};
    return words;
}

// Finds the routine a command means, by number first and then by title. `text` must already be in
// lower case, as only the titles are lowered here. With three routines "run routine 2" gives the
// second, at index 1, while "run routine 7" is out of range and goes on to the title search.
std::optional<AgentRoutine> AppModel::routineFromRunCommand(const QString &text) const
{
    const QStringList &words = routineCommandWords();
    if (std::none_of(words.begin(), words.end(), [&](const QString &w) { return text.contains(w); }))
        return std::nullopt;
    if (const auto n = firstNumber(text); n && *n >= 1 && *n <= m_routines.size())
        return m_routines[qsizetype(*n - 1)];
    // The first match in list order wins when the text holds more than one title.
    for (const AgentRoutine &routine : m_routines) {
        // A blank title is contained in every text, so it would match every request.
        if (text::trimmed(routine.title).isEmpty())
            continue;
        if (text.contains(text::lowered(routine.title)))
            return routine;
    }
    return std::nullopt;
}

std::optional<qint64> AppModel::firstNumber(QStringView text)
{
    // The planner's rule, so "run routine 2" and "open note 2" read their numbers alike.
    return AgentPlanner::firstNumber(text);
}

// Starts a routine at once in place of the current request. The routine's run times are left alone
// here; runRoutineByID sets them.
void AppModel::runRoutine(const AgentRoutine &routine, bool recordUserMessage)
{
    // The old request is cancelled before its question and flags are cleared, so the state set
    // below describes the new run.
    m_currentTask.cancel();
    assign(Field::pendingConfirmation, m_pendingConfirmation, std::nullopt);
    assign(Field::isTaskStopped, m_isTaskStopped, false);
    assign(Field::isTaskPaused, m_isTaskPaused, false);

    // No confirmation is asked for, unlike in checkDueRoutines.
    const AgentTask task = routineTask(routine, false);
    if (recordUserMessage) {
        // Shown in the chat only: no archive entry and no log line of its own.
        appendMessage(ChatMessage::make(ChatMessage::Role::user, u"Run routine: "_s + routine.title,
                                        m_platform.clock.now()));
    }
    appendLog(u"User ran routine: "_s + routine.title);
    // Every run has its own history entry; the request it replaces keeps its own.
    recordTaskPlanned(task);
    // The task is captured by value because the local one ends with this method, while the started
    // job goes on.
    m_currentTask.start([this, task](CancelToken token) { return execute(task, token); });
}

// Used for both an offered and a started routine. The action carries only the id, so the run works
// on the routine as it is stored by then, while the title and prompt in the task are those of the
// moment it was built.
AgentTask AppModel::routineTask(const AgentRoutine &routine, bool requiresConfirmation) const
{
    return AgentTask::make(routine.prompt, u"Routine: "_s + routine.title,
                           {u"I am loading the saved routine prompt."_s, u"I will run it inside Tavro Agent first."_s,
                            u"External actions still require confirmation."_s},
                           action::RunRoutine{routine.id}, requiresConfirmation);
}

// The id is taken by value so that it stays valid across the wait. The routine is looked up only
// now, because it may have been removed since the task was made.
QCoro::Task<void> AppModel::runRoutineByID(QUuid id, CancelToken token)
{
    const qsizetype index = indexOfRoutine(m_routines, id);
    if (index < 0) {
        fail(u"I could not find that routine anymore."_s);
        co_return;
    }
    const QDateTime now = m_platform.clock.now();
    QList<AgentRoutine> routines = m_routines;
    AgentRoutine &routine = routines[index];
    routine.lastRunAt = now;
    // Counted from the moment of the run, which replaces the date an earlier offer may have set.
    routine.nextRunAt = RoutineService::nextRunDate(routine.schedule, now);
    const AgentRoutine ran = routine;
    assign(Field::routines, m_routines, std::move(routines));
    // Saved before the AI is asked, so a run that fails or is cancelled afterwards still counts as
    // run.
    m_routineStore.save(m_routines);

    assign(Field::routineStatus, m_routineStatus, u"Ran "_s + ran.title + u"."_s);
    appendLog(u"Running routine: "_s + ran.title);
    const QString prompt = u"Run this local Tavro Agent routine.\n\nRoutine title: "_s + ran.title +
                           u"\nRoutine prompt: "_s + ran.prompt +
                           u"\n\nImportant: keep this inside chat unless the user explicitly confirms an external action."_s;
    // A named local, like `prompt`, lives in the coroutine's frame until askAI has finished.
    const QList<ChatAttachment> noAttachments;
    co_await askAI(prompt, noAttachments, token);
}

// Flips the stored flag, not the one in the argument, which serves only for its id. If the
// caller's copy still says on but the stored routine is off, the result is on. An unknown id
// changes nothing.
void AppModel::toggleRoutine(const AgentRoutine &routine)
{
    const qsizetype index = indexOfRoutine(m_routines, routine.id);
    if (index < 0)
        return;
    QList<AgentRoutine> routines = m_routines;
    AgentRoutine &stored = routines[index];
    stored.isEnabled = !stored.isEnabled;
    // Counted anew from now, so a date left over from before the routine was switched off is not
    // used.
    stored.nextRunAt = RoutineService::nextRunDate(stored.schedule, m_platform.clock.now());
    const AgentRoutine toggled = stored;
    assign(Field::routines, m_routines, std::move(routines));
    m_routineStore.save(m_routines);

    assign(Field::routineStatus, m_routineStatus,
           toggled.isEnabled ? toggled.title + u" is enabled. Tavro will ask before running it."_s
                             : toggled.title + u" is off."_s);
    appendLog(u"Routine "_s + toggled.title + u" toggled to "_s + (toggled.isEnabled ? u"on"_s : u"off"_s) + u"."_s);
}

// Adds a routine that stays off until the user enables it. A blank title becomes "Custom routine";
// any other is kept as typed, outer blanks included.
void AppModel::createRoutine(const QString &title, const QString &prompt, AgentRoutine::Schedule schedule)
{
    const QDateTime now = m_platform.clock.now();
    const QString name = text::trimmed(title).isEmpty() ? u"Custom routine"_s : title;
    AgentRoutine routine = AgentRoutine::make(name, prompt, schedule, now);
    routine.isEnabled = false;
    routine.requiresConfirmation = true;
    routine.lastRunAt = std::nullopt;
    // The provider and model are copied at creation, so a later change in the settings leaves
    // these two fields as they are.
    routine.pinnedProviderName = m_providerConfig.providerName;
    routine.pinnedModelName = m_providerConfig.modelName;
    // Only the first of the current skill matches counts; without one the routine gets the "Core"
    // toolset and no skill.
    if (!m_skillMatches.isEmpty()) {
        routine.attachedSkillID = m_skillMatches.first().skill.id;
        routine.toolset = toText(m_skillMatches.first().skill.category);
    } else {
        routine.attachedSkillID = std::nullopt;
        routine.toolset = u"Core"_s;
    }
    routine.nextRunAt = RoutineService::nextRunDate(schedule, now);

    QList<AgentRoutine> routines = m_routines;
    // Goes in front, so the number of each older routine in routineReport rises by one.
    routines.prepend(routine);
    assign(Field::routines, m_routines, std::move(routines));
    m_routineStore.save(m_routines);

    assign(Field::routineStatus, m_routineStatus, u"Created "_s + name + u". It is off until you enable it."_s);
    appendLog(u"Created routine: "_s + name);
}

QString AppModel::routineReport() const
{
    if (m_routines.isEmpty())
        return u"No routines yet. Say: Create routine to draft a Friday reflection."_s;
    QStringList entries;
    // The numbers shown are index plus one, the same count routineFromRunCommand reads, so the two
    // must change together.
    for (qsizetype i = 0; i < m_routines.size(); ++i) {
        const AgentRoutine &r = m_routines[i];
        entries.append(QString::number(i + 1) + u". "_s + r.title + u" \u2014 "_s + toText(r.schedule) +
                       u", "_s + r.statusText() + u"\n   Prompt: "_s + r.prompt);
    }
    return u"Local routines:\n\n"_s + entries.join(u"\n\n"_s) + u"\n\nTo run one, say: Run routine 1."_s;
}

// A plain substring search: one phrase anywhere in the text is enough. "My API Key is" is lowered
// to "my api key is" and matches "api key". Spaces count, which is why "apikey" has an entry of
// its own.
bool AppModel::looksLikeSensitiveMemory(const QString &text)
{
    const QString lower = text::lowered(text);
    return std::ranges::any_of(kSensitivePhrases, [&](const QString &phrase) { return lower.contains(phrase); });
}

// Blank text is ignored without a word, sensitive-looking text is refused in the chat, and the
// rest is stored trimmed. Equal texts are not merged, so saying the same thing twice gives two
// entries.
void AppModel::remember(const QString &text, UserMemoryEntry::Category category)
{
    const QString trimmed = text::trimmed(text);
    if (trimmed.isEmpty())
        return;
    if (looksLikeSensitiveMemory(trimmed)) {
        appendAssistant(u"I did not save that memory because it looks sensitive. Please do not store API keys, "
                        "passwords, private financial data, or secrets in Tavro memory."_s,
                        false);
        // The log line leaves out the text itself, so what was refused is not written there.
        appendLog(u"Blocked sensitive-looking memory."_s);
        return;
    }
    QList<UserMemoryEntry> memories = m_memories;
    memories.prepend(UserMemoryEntry::make(trimmed, category, m_platform.clock.now()));
    if (memories.size() > kMaxMemories)
        memories.resize(kMaxMemories);
    assign(Field::memories, m_memories, std::move(memories));
    // Saves the member, because the local list has been moved from.
    m_memoryStore.save(m_memories);
    appendAssistant(rememberedText(trimmed, category), false);
    appendLog(u"Saved memory with user permission."_s);
}

QString AppModel::rememberedText(const QString &text, UserMemoryEntry::Category category)
{
    return u"Remembered under "_s + toText(category) + u": "_s + text;
}

// Only builds the request and stores nothing. `userText` is what the task was made from, while
// `text` is the part shown to the user and carried by the action.
AgentTask AppModel::memoryTask(const QString &userText, const QString &text, UserMemoryEntry::Category category) const
{
    // Confirm stores it (rememberConfirmed); the action only stands for the request meanwhile.
    AgentTask::Overrides overrides;
    overrides.category = AgentTask::Category::memory;
    overrides.requiredTools = QStringList{u"Local memory"_s};
    overrides.riskLevel = AgentTask::RiskLevel::medium;
    overrides.expectedResult = u"The memory is saved on this computer under "_s + toText(category) + u"."_s;
    overrides.fallback = u"Nothing is saved. Say it again, or add it on the Memory tab."_s;
    return AgentTask::make(userText, u"I can remember this: "_s + text,
                           {u"I will save it in Tavro memory on this computer."_s,
                            u"You can change or delete it on the Memory tab."_s},
                           action::NeedsConfirmation{text}, true, overrides);
}

// The draft is cleared whatever remember did with it, so a refused text does not stay in the field
// either.
void AppModel::rememberDraft()
{
    remember(m_memoryDraft, m_memoryCategoryDraft);
    assign(Field::memoryDraft, m_memoryDraft, QString());
}

// Changes an entry in place, so it keeps its position and all but its text and category. An
// unknown id or a blank text leaves the memories as they were.
void AppModel::updateMemory(const UserMemoryEntry &entry, const QString &text, UserMemoryEntry::Category category)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_memories.size() && index < 0; ++i) {
        if (m_memories[i].id == entry.id)
            index = i;
    }
    if (index < 0)
        return;
    const QString trimmed = text::trimmed(text);
    if (trimmed.isEmpty())
        return;
    // The same test as for a new memory, so an edit cannot bring in what remember would refuse.
    if (looksLikeSensitiveMemory(trimmed)) {
        appendAssistant(u"I did not update that memory because it looks sensitive."_s, false);
        return;
    }
    QList<UserMemoryEntry> memories = m_memories;
    memories[index].text = trimmed;
    memories[index].category = category;
    assign(Field::memories, m_memories, std::move(memories));
    m_memoryStore.save(m_memories);
    appendLog(u"Updated memory."_s);
}

// Matches by id alone. An id that is not in the list removes nothing, though the list is still
// saved and the log line written.
void AppModel::deleteMemory(const UserMemoryEntry &entry)
{
    QList<UserMemoryEntry> memories = m_memories;
    memories.removeIf([&](const UserMemoryEntry &m) { return m.id == entry.id; });
    assign(Field::memories, m_memories, std::move(memories));
    m_memoryStore.save(m_memories);
    appendLog(u"Deleted one memory."_s);
}

} // namespace tavro
