// Renders the Tasks, Memory and Logs tabs over a model filled with realistic data, to PNG
// files for a look at them: the window as first shown and the whole scrolled column.
// Usage: tavro_tabs_screenshots <output folder>

#include "views/tabs/logs/LogsTabView.h"
#include "views/tabs/memory/MemoryTabView.h"
#include "views/tabs/ScreenFrame.h"
#include "views/tabs/tasks/TasksTabView.h"

#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;

namespace {

using Category = UserMemoryEntry::Category;
using HistoryState = TaskHistoryEntry::State;

// A plan with the optional parts filled in too: tools, expected result and fallback are set after
// make(), so the tasks tab has text for each of them.
AgentTask latestPlan()
{
    AgentTask task = AgentTask::make(
        u"Search the web for AI automation tools and open the best result"_s,
        u"I will search the web for AI automation tools, compare the first results and open the most relevant "
        u"one in your browser."_s,
        {u"Open the default browser"_s, u"Search for \"AI automation tools\""_s,
         u"Read the visible results and pick the most relevant one"_s, u"Open it and summarize the page"_s},
        action::BrowserSearch{u"AI automation tools"_s});
    task.category = AgentTask::Category::browserSearch;
    task.requiredTools = {u"Browser"_s, u"Web search"_s, u"Accessibility"_s};
    task.riskLevel = AgentTask::RiskLevel::medium;
    task.requiresConfirmation = true;
    task.expectedResult = u"A browser tab with the best match and a short summary in the chat."_s;
    task.fallback = u"I will leave the search results open so you can choose yourself."_s;
    return task;
}

// Fifty entries, newest first, made by cycling through eight templates that cover seven states.
// Entry 9, for example, takes template 9 % 8 = 1, the completed draft.
QList<TaskHistoryEntry> history(const QDateTime &now)
{
    const struct {
        QString title;
        HistoryState state;
        QString risk;
        QString category;
        bool confirmation;
        QString summary;
    } kinds[] = {
        {u"Search the web for AI automation tools"_s, HistoryState::running, u"Medium"_s, u"Browser/search task"_s,
         true, u"Confirmed by user and running."_s},
        {u"Draft a reply to the design review thread"_s, HistoryState::completed, u"Low"_s, u"Drafting task"_s,
         false, u"Draft ready in the chat. Nothing was sent."_s},
        {u"Open Files and show the Downloads folder"_s, HistoryState::completed, u"Medium"_s,
         u"App opening task"_s, false, u"Opened Files."_s},
        {u"Send the weekly report to the team"_s, HistoryState::waitingForConfirmation, u"High"_s,
         u"Sensitive action"_s, true, u"Waiting for your confirmation before anything is sent."_s},
        {u"Click the Export button in the focused app"_s, HistoryState::failed, u"Medium"_s,
         u"Computer control task"_s, true,
         u"Tavro needs Accessibility permission to inspect browser results, click, type, or press keys."_s},
        {u"Type the meeting notes into the editor"_s, HistoryState::paused, u"Medium"_s,
         u"Computer control task"_s, false, u"Task paused because the real mouse moved."_s},
        {u"Publish the landing page"_s, HistoryState::cancelled, u"High"_s, u"Sensitive action"_s, true,
         u"Cancelled before running."_s},
        {u"Summarize my clipboard"_s, HistoryState::planned, u"Low"_s, u"Chat answer"_s, false,
         u"Planned. Tavro will explain before acting."_s},
    };
    QList<TaskHistoryEntry> entries;
    for (int i = 0; i < 50; ++i) {
        const auto &k = kinds[i % std::size(kinds)];
        TaskHistoryEntry e;
        e.id = QUuid::createUuid();
        // Entries lie 1700 seconds apart, starting 40 seconds ago. Entry 1 is 1740 seconds old, or
        // 29 minutes, and entry 49 is 83340 seconds old, about 23 hours, so the list may cross
        // midnight depending on when the tool runs.
        e.updatedAt = now.addSecs(-qint64(i) * 1700 - 40);
        e.createdAt = e.updatedAt.addSecs(-20);
        e.title = k.title;
        e.userText = k.title;
        e.category = k.category;
        e.risk = k.risk;
        e.requiresConfirmation = k.confirmation;
        e.state = k.state;
        e.summary = k.summary;
        entries.append(e);
    }
    return entries;
}

// Twenty memories, four in each of five categories, returned newest first although the table is
// written oldest first.
QList<UserMemoryEntry> memories(const QDateTime &now)
{
    const std::pair<QString, Category> texts[] = {
        {u"I prefer short, direct answers"_s, Category::preferences},
        {u"Use metric units"_s, Category::preferences},
        {u"Call me Sam"_s, Category::preferences},
        {u"Answer in English even when I write in German"_s, Category::preferences},
        {u"Write in a friendly but professional tone"_s, Category::writingStyle},
        {u"Avoid exclamation marks in emails"_s, Category::writingStyle},
        {u"Sign emails with \"Best, Sam\""_s, Category::writingStyle},
        {u"Keep summaries to three bullet points"_s, Category::writingStyle},
        {u"I work on the billing team at a mid-sized software company"_s, Category::workContext},
        {u"Quarterly reports are due on the first Friday of each quarter"_s, Category::workContext},
        {u"My manager is Priya; weekly one-on-ones are on Tuesdays at 10"_s, Category::workContext},
        {u"Stand-up is at 9:15 every weekday"_s, Category::workContext},
        {u"The invoicing project ships in March and uses the new payments service"_s, Category::projectDetails},
        {u"The website builder drafts live in Documents/Tavro Agent/Website Builder"_s,
         Category::projectDetails},
        {u"The launch checklist is in the shared Notes folder"_s, Category::projectDetails},
        {u"Project code name: Northwind"_s, Category::projectDetails},
        {u"Ask before opening Mail"_s, Category::appBehavior},
        {u"Prefer Firefox for browsing tasks"_s, Category::appBehavior},
        {u"Never press Send without showing me the draft first"_s, Category::appBehavior},
        {u"Speak replies only in Live Talk"_s, Category::appBehavior},
    };
    QList<UserMemoryEntry> entries;
    int i = 0;
    for (const auto &[text, category] : texts) {
        // Each step adds a day and takes off an hour, so neighbours are 23 hours apart and show
        // different times of day. The first text is 20 days old, the last one day and 19 hours.
        // Prepending turns the rising dates into a newest-first list.
        entries.prepend(UserMemoryEntry::make(text, category, now.addDays(-20 + i).addSecs(-3600 * i)));
        ++i;
    }
    return entries;
}

// Hits written by hand instead of found by a search. Each text contains the word "invoice", to
// agree with the query that main() sets.
QList<SessionSearchResult> searchResults(const QDateTime &now)
{
    // The same text serves as the archived message and as the text of the hit; daysAgo only moves
    // the date.
    const auto hit = [&](ChatMessage::Role role, const QString &text, int daysAgo) {
        return SessionSearchResult{QUuid::createUuid(),
                                   SessionArchiveEntry::make(role, text, {}, now.addDays(-daysAgo)), text};
    };
    return {hit(ChatMessage::Role::user, u"What was the invoice total for the Acme order?"_s, 2),
            hit(ChatMessage::Role::assistant,
                u"The Acme invoice totals 4,280 EUR including VAT. It is due on Friday, and the payment link is in "
                u"the email from the billing team. I can draft a reminder to the customer if you want, or open the "
                u"invoice in the browser so you can check the line items yourself before it goes out."_s,
                2),
            hit(ChatMessage::Role::system, u"Invoice reminder routine created. It is off until you enable it."_s, 5)};
}

// Two hundred lines, newest first, from ten templates that repeat every ten entries. At 47 seconds
// apart, entry 10 is 470 seconds old and the last one 9353 seconds, a little over two and a half
// hours.
QList<LocalLogEntry> logs(const QDateTime &now)
{
    const QString lines[] = {
        u"User: Search the web for AI automation tools"_s,
        u"Planned task: Browser/search task, risk Medium, confirmation required."_s,
        u"User confirmed task: I will search the web for AI automation tools and open the best result."_s,
        u"Opened https://www.google.com/search?q=AI+automation+tools"_s,
        u"Saved memory with user permission."_s,
        u"Task paused because the real mouse moved."_s,
        u"Provider test succeeded for OpenAI."_s,
        u"Promoted queued prompt."_s,
        u"Computer control refresh: Ready. Accessibility permission is enabled."_s,
        u"Assistant: Here is a short summary of the three most relevant automation tools, with what each costs "
        u"and how they connect to the apps you already use."_s,
    };
    QList<LocalLogEntry> entries;
    for (int i = 0; i < 200; ++i)
        entries.append(LocalLogEntry::make(lines[i % std::size(lines)], now.addSecs(-qint64(i) * 47)));
    return entries;
}

// Written paths go to stdout and failures to stderr, so a script can read the list of pictures by
// itself.
bool save(const QPixmap &shot, const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name + u".png"_s);
    if (!shot.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A fixed locale keeps dates and numbers in the same form on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"tabs"_s;
    // The result is not looked at here: if the folder is missing, each save fails, prints its path
    // and turns the exit code to 1.
    QDir().mkpath(folder);

    // The harness hands out a reference to its model, so it has to stay in scope until app.exec()
    // returns and the last view is gone.
    test::ModelHarness harness;
    AppModel &model = harness.start();
    // One reading of the clock serves all the sample data, so the ages in the different lists
    // agree with each other.
    const QDateTime now = QDateTime::currentDateTime();
    // The probe writes a field directly, which puts in plans, history and logs without running a
    // task. The drafts and the search query below go through the model's own setters.
    test::ModelProbe::set<AppModel::Field::latestPlan>(model, latestPlan());
    test::ModelProbe::set<AppModel::Field::taskHistory>(model, history(now));
    // The queue runs oldest first, with prompts 65, 40 and 12 seconds old, the reverse of the
    // history and the logs. The long second prompt shows how the row copes with more text than
    // fits on a short line.
    const QList<PromptQueueEntry> queue{
        PromptQueueEntry::make(u"Summarize my clipboard."_s, {}, now.addSecs(-65)),
        PromptQueueEntry::make(u"Draft a polite reply to the last email in the thread and keep it under five "
                               u"sentences, mentioning the new delivery date"_s,
                               {}, now.addSecs(-40)),
        PromptQueueEntry::make(u"Create a modern local website for my product idea."_s, {}, now.addSecs(-12))};
    test::ModelProbe::set<AppModel::Field::queuedPrompts>(model, queue);
    test::ModelProbe::set<AppModel::Field::memories>(model, memories(now));
    model.setMemoryDraft(u"I like replies that end with a next step"_s);
    model.setMemoryCategoryDraft(Category::preferences);
    model.setSessionSearchQuery(u"invoice"_s);
    // Set after the query, so these hits replace anything that setting the query may have left in
    // the field.
    test::ModelProbe::set<AppModel::Field::sessionSearchResults>(model, searchResults(now));
    test::ModelProbe::set<AppModel::Field::logs>(model, logs(now));

    // A first launch: nothing planned, queued, remembered or logged.
    test::ModelHarness emptyHarness;
    AppModel &empty = emptyHarness.start();
    // Only the logs are emptied by hand; the other fields stay as start() leaves them.
    test::ModelProbe::set<AppModel::Field::logs>(empty, QList<LocalLogEntry>{});

    // One picture pair to take. The view is built by make only when its turn comes, so a single
    // tab window exists at a time, and frame finds the scrolling part inside that view.
    struct Shot {
        QString name;
        std::function<QWidget *()> make;
        std::function<ScreenFrame *(QWidget *)> frame;
    };
    // The casts are unchecked, so each entry in shots must pair a frame function with the view
    // type that its make function creates.
    const auto tasksFrame = [](QWidget *w) { return static_cast<TasksTabView *>(w)->frame(); };
    const auto memoryFrame = [](QWidget *w) { return static_cast<MemoryTabView *>(w)->frame(); };
    const auto logsFrame = [](QWidget *w) { return static_cast<LogsTabView *>(w)->frame(); };
    const QList<Shot> shots{
        {u"tasks"_s, [&] { return new TasksTabView(model); }, tasksFrame},
        {u"memory"_s, [&] { return new MemoryTabView(model); }, memoryFrame},
        {u"logs"_s, [&] { return new LogsTabView(model); }, logsFrame},
        {u"tasks-empty"_s, [&] { return new TasksTabView(empty); }, tasksFrame},
        {u"memory-empty"_s, [&] { return new MemoryTabView(empty); }, memoryFrame},
        {u"logs-empty"_s, [&] { return new LogsTabView(empty); }, logsFrame},
    };

    bool ok = true;
    int index = 0;
    QWidget *current = nullptr;
    // Each call saves the window opened by the call before and then opens the next one, so control
    // returns to the event loop in between and the view can lay itself out and paint. The first
    // call finds no window and only opens "tasks"; the seventh saves "logs-empty" and ends the
    // program.
    std::function<void()> next = [&] {
        if (current) {
            // The index already points past the shot on screen, hence the minus one.
            const Shot &shot = shots[index - 1];
            ok &= save(current->grab(), folder, shot.name);
            // Grabbing the column widget itself renders its full height, including the part
            // scrolled out of view in the first picture.
            QWidget *column = shot.frame(current)->column();
            ok &= save(column->grab(), folder, shot.name + u"-full"_s);
            // Deleted only after both grabs, since the column belongs to the view. The call comes
            // from a timer and not from one of the view's own handlers, so the view can be deleted
            // at once.
            delete current;
            current = nullptr;
        }
        if (index == shots.size()) {
            // The code given here is what app.exec() returns at the end of main.
            QApplication::exit(ok ? 0 : 1);
            return;
        }
        current = shots[index++].make();
        // The index was moved on by the line above, so the name is again found one place back.
        current->setWindowTitle(u"Tavro tabs: "_s + shots[index - 1].name);
        current->setAutoFillBackground(true);
        current->resize(900, 820);
        current->show();
        // The timer gets a copy of the function, but its captures still refer to locals of main,
        // which live as long as app.exec() runs. The pause of 400 milliseconds is the time a view
        // has to settle before its grab.
        QTimer::singleShot(400, next);
    };
    // The first step is queued instead of called, so that windows are created with the event loop
    // already running.
    QTimer::singleShot(0, next);
    return app.exec();
}
