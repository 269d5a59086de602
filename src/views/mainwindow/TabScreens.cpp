/*
 * Makes the screen for a tab and gives its scrolling page an accessible name. makeTabScreen lets
 * screenOf choose the widget, then looks for the ScreenFrame in it and names that after the tab's
 * title. The widget is created as a child of the given parent, and the caller may delete it
 * sooner.
 */
#include "views/mainwindow/TabScreens.h"

#include "views/tabs/agents/AgentsTabView.h"
#include "views/tabs/logs/LogsTabView.h"
#include "views/tabs/memory/MemoryTabView.h"
#include "views/tabs/safety/SafetyTabView.h"
#include "views/tabs/ScreenFrame.h"
#include "views/tabs/settings/SettingsTabView.h"
#include "views/tabs/tasks/TasksTabView.h"
#include "views/components/AccessibleNames.h"
#include "views/components/ElidingLabel.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

// A tab whose screen is not built yet: its title and nothing else.
QWidget *titledPanel(PanelTab tab, QWidget *parent)
{
    auto *frame = new ScreenFrame(parent);
    frame->setObjectName(u"screen-"_s + toText(tab));
    auto *title = new ElidingLabel(toText(tab), frame->column());
    title->setObjectName(u"screenTitle"_s);
    title->setTextStyle(TextStyle::title3, QFont::DemiBold);
    title->setMaximumLines(1);
    frame->addWidget(title);
    return frame;
}

} // namespace

namespace {

QWidget *screenOf(PanelTab tab, AppModel &model, QWidget *parent)
{
    // No default case, so compilers can point out a new tab that has no screen.
    switch (tab) {
    case PanelTab::chat:
        return titledPanel(tab, parent);
    case PanelTab::tasks:
        return new TasksTabView(model, parent);
    case PanelTab::agents:
        return new AgentsTabView(model, parent);
    case PanelTab::memory:
        return new MemoryTabView(model, parent);
    case PanelTab::settings:
        return new SettingsTabView(model, parent);
    case PanelTab::safety:
        return new SafetyTabView(model, parent);
    case PanelTab::logs:
        return new LogsTabView(model, parent);
    }
    // Catches values outside the enumerators, so the caller gets a widget and never null.
    return titledPanel(tab, parent);
}

} // namespace

QWidget *makeTabScreen(PanelTab tab, AppModel &model, QWidget *parent)
{
    QWidget *screen = screenOf(tab, model, parent);
    // The page a screen scrolls is called by its tab.
    auto *frame = qobject_cast<ScreenFrame *>(screen);
    // The titled panel is itself the frame; other screens may hold one deeper down, which
    // findChild reaches recursively. A screen with no frame is returned unnamed.
    if (!frame)
        frame = screen->findChild<ScreenFrame *>();
    if (frame)
        nameScrollArea(frame, toText(tab));
    return screen;
}

} // namespace tavro
