// Shows the Agents tab and the tool registry card on the model harness (first-launch data,
// then a swarm in progress) and saves screenshots of the windows and of the whole pages.
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "views/tabs/tasks/AgentToolRegistryCard.h"
#include "views/tabs/agents/AgentsSwarmCard.h"
#include "views/tabs/agents/AgentsTabView.h"
#include "views/tabs/ScreenFrame.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;

namespace {

using Field = AppModel::Field;
using test::ModelProbe;

// The swarm half-way: some specialists done, some working, one waiting, one failed.
void showSwarmInProgress(AppModel &model, const QDateTime &now)
{
    // The summaries are plain UTF-16 pointers, turned into QString only when a run is built.
    const struct {
        SubagentRole role;
        SubagentRun::State state;
        const char16_t *summary;
    } runs[] = {
        {SubagentRole::researcher, SubagentRun::State::completed,
         u"Three comparable assistants keep routines on a separate page; users asked for one-click runs and a clear "
         u"next-run time. Suggest keeping the numbered badges."},
        {SubagentRole::uxReviewer, SubagentRun::State::running, u"Thinking"},
        {SubagentRole::safetyReviewer, SubagentRun::State::completed,
         u"No outside action without confirmation; connectors stay configuration only."},
        {SubagentRole::planner, SubagentRun::State::running, u"Thinking"},
        {SubagentRole::performanceOptimizer, SubagentRun::State::pending, u"Waiting"},
        {SubagentRole::providerSpecialist, SubagentRun::State::failed,
         u"The provider answered 429: too many requests. Try again in a minute."},
        {SubagentRole::synthesisLead, SubagentRun::State::pending, u"Waiting"},
    };
    QList<SubagentRun> list;
    for (const auto &r : runs) {
        // The run is made first and its state and summary are overwritten afterwards, so the table
        // alone decides what the page shows. All runs get the same time.
        SubagentRun run = SubagentRun::make(r.role, toText(r.role), u"Use agent swarm to review: the Agents tab"_s, now);
        run.state = r.state;
        run.summary = QString::fromUtf16(r.summary);
        list.append(run);
    }
    // The list is complete before it is handed over, so the model gets the whole swarm in one
    // step.
    ModelProbe::set<Field::subagentRuns>(model, list);

    QList<SkillMatch> matches;
    // Takes the skills at positions 1 to 5; a shorter list gives fewer matches, and an empty one
    // gives none.
    for (const TavroSkill &skill : model.tavroSkills().mid(1, 5))
        matches.append(SkillMatch{QUuid::createUuid(), skill, 6});
    ModelProbe::set<Field::skillMatches>(model, matches);
    model.setTypedMessage(u"  the Agents tab  "_s);
    ModelProbe::set<Field::routineStatus>(model, u"Morning brief is enabled. Tavro will ask before running it."_s);
    // Works on a copy and writes the whole list back, since changing the copy alone would leave
    // the model as it was. The check protects the access to the first entry.
    QList<AgentRoutine> routines = model.routines();
    if (!routines.isEmpty()) {
        routines[0].isEnabled = true;
        ModelProbe::set<Field::routines>(model, routines);
    }

    QList<MCPConnectorProfile> mcp = model.mcpConnectors();
    if (!mcp.isEmpty()) {
        mcp[1].isEnabled = true;
        mcp[1].status = MCPConnectorProfile::Status::enabled;
        ModelProbe::set<Field::mcpConnectors>(model, mcp);
    }
    // As with the routines, the copy only counts once it is set on the model. Enabled flag,
    // status, saved token and destination are changed together so the first connector appears
    // fully set up.
    QList<SocialConnectorProfile> social = model.socialConnectors();
    if (!social.isEmpty()) {
        social[0].isEnabled = true;
        social[0].status = SocialConnectorProfile::Status::connected;
        social[0].botTokenSaved = true;
        social[0].allowedDestination = u"@tavro-approvals"_s;
        ModelProbe::set<Field::socialConnectors>(model, social);
    }
}

// Paints the widget itself into a pixmap, so the parts scrolled out of the window are included,
// which a picture taken from the screen cannot give.
void saveWhole(QWidget *widget, const QString &path)
{
    widget->grab().save(path);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Read after QApplication has removed the options it handles itself, so the first argument
    // left is the folder. Without one, the pictures go to a folder under the current directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"agents-tab"_s;
    QDir().mkpath(out);

    // Two harnesses keep the swarm data out of the first-launch pictures. Both live until main
    // returns, because the views are built on references to their models.
    test::ModelHarness defaultHarness;
    AppModel &firstLaunch = defaultHarness.start();
    test::ModelHarness busyHarness;
    AppModel &busy = busyHarness.start({.accessibilityTrusted = true, .frontApplication = u"Text Editor"_s});
    showSwarmInProgress(busy, busyHarness.clock.now());

    // One picture to take. The widget is made only when its turn comes; an empty page skips the
    // second picture, and an empty prepare leaves the window unscrolled.
    struct Shot {
        QString name;
        std::function<QWidget *()> make;
        // The scrolling column, saved whole as well.
        std::function<QWidget *(QWidget *)> page;
        // Scrolls the window to what the shot is about.
        std::function<void(QWidget *)> prepare = nullptr;
    };
    // The cast is unchecked, so this may be used only for shots whose make returns an
    // AgentsTabView.
    const auto tabPage = [](QWidget *w) { return static_cast<AgentsTabView *>(w)->frame()->column(); };
    const QList<Shot> shots{
        {u"agents-default"_s, [&] { return new AgentsTabView(firstLaunch); }, tabPage},
        {u"agents-swarm"_s, [&] { return new AgentsTabView(busy); }, tabPage,
         [](QWidget *w) {
             auto *tab = static_cast<AgentsTabView *>(w);
             tab->frame()->ensureWidgetVisible(tab->swarmCard()->runsSection(), 0, 0);
         }},
        {u"tool-registry"_s, [&] { return new AgentToolRegistryCard(firstLaunch); }, nullptr},
        {u"tool-registry-narrow"_s,
         [&] {
             auto *card = new AgentToolRegistryCard(busy);
             // This also sets the minimum width, which the resize below picks up in place of 960.
             card->setFixedWidth(460);
             return card;
         },
         nullptr},
    };

    // Counts the shots already started, so the one on the screen is shots[index - 1].
    int index = 0;
    QWidget *current = nullptr;
    // Each call saves the window shown by the call before, then opens the next one and schedules
    // itself again. With four shots it runs five times: the first only shows, the last only saves
    // and quits. It captures itself and the locals by reference, which holds because main stays in
    // exec() until the end.
    std::function<void()> next = [&] {
        if (current) {
            const Shot &shot = shots[index - 1];
            const QRect frame = current->frameGeometry();
            // Reads the pixels from the screen rather than from the widget, so the window frame is
            // in the picture, and so is anything lying over it.
            current->screen()
                ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                .save(QDir(out).filePath(shot.name + u".png"_s));
            if (shot.page)
                saveWhole(shot.page(current), QDir(out).filePath(shot.name + u"-page.png"_s));
            // Comes after both pictures, as the page belongs to this widget. The deletion itself
            // waits for the event loop.
            current->deleteLater();
            current = nullptr;
        }
        // Has to be tested before the next shot is taken, or the index would run past the list.
        if (index == shots.size()) {
            QApplication::quit();
            return;
        }
        current = shots[index++].make();
        current->setWindowTitle(u"Tavro: "_s + shots[index - 1].name);
        current->setAutoFillBackground(true);
        current->resize(current->minimumWidth() > 0 ? current->minimumWidth() : 960, 780);
        current->move(20, 10);
        current->show();
        // Scrolling waits until the window has been laid out, and at 300 ms it leaves 400 ms for
        // repainting before the picture. With the widget as context, the timer does not fire once
        // the widget is gone.
        if (shots[index - 1].prepare)
            QTimer::singleShot(300, current, [w = current, prepare = shots[index - 1].prepare] { prepare(w); });
        // Time for the window manager to map and the server to paint.
        QTimer::singleShot(700, next);
    };
    // Starts the chain from inside the event loop, since a quit() called before exec() would have
    // no effect.
    QTimer::singleShot(0, next);
    return app.exec();
}
