/*
 * Renders the settings and safety tabs from one prepared AppModel and writes two PNGs for each:
 * the tab at a fixed window size, and its full column. It runs only when TAVRO_SCREENSHOT_DIR
 * names an output folder and is skipped otherwise. The harness starts the model, the test then
 * fills it with sample state, and each view is built on that model and handed to save(). The
 * checks cover finding the frame and writing the images, not what the pictures show.
 */
#include "views/tabs/safety/SafetyTabView.h"
#include "views/tabs/ScreenFrame.h"
#include "views/tabs/settings/SettingsTabView.h"

#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;
using namespace tavro::test;

namespace {

// Pictures of both tabs for a person to look at; scripts/settings-screenshots runs this
// under Xvfb with TAVRO_SCREENSHOT_DIR set.
void save(QWidget &tab, const QString &folder, const QString &name)
{
    tab.resize(860, 760);
    tab.show();
    // Showing and resizing post events, so they are delivered here before grab() paints the tab.
    QCoreApplication::processEvents();
    EXPECT_TRUE(tab.grab().save(folder + u"/"_s + name + u".png"_s));
    // The whole column, as if the window were tall enough.
    auto *frame = tab.findChild<ScreenFrame *>();
    // ASSERT returns from save() only: the test still goes on to the next tab, and this one keeps
    // just its window-sized picture.
    ASSERT_NE(frame, nullptr);
    QWidget *column = frame->column();
    // The width stays as laid out in the window, so only the height grows to the size hint.
    column->resize(column->width(), column->sizeHint().height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(column->grab().save(folder + u"/"_s + name + u"-full.png"_s));
}

TEST(Screenshots, SettingsAndSafetyTabs)
{
    const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TAVRO_SCREENSHOT_DIR is not set";
    // QPixmap::save() does not create directories, so the folder must exist first. If it can't be
    // made, the save expectations fail.
    QDir().mkpath(folder);

    ModelHarness h;
    // Set before start(), so anything the model reads while starting already finds these values.
    h.permissionProbe.openablePanes = {PermissionProbe::Pane::microphone, PermissionProbe::Pane::accessibility};
    h.recognizer.speech = SpeechRecognizer::Authorization::notDetermined;
    AppModel &model = h.start({.providerKey = u"sk-shot"_s,
                               .providerConfig = ProviderConfiguration{u"custom"_s, u"Team Gateway"_s,
                                                                       u"team-model-7"_s,
                                                                       u"https://gateway.example.org/v1"_s},
                               .safetyMode = u"Ask before actions"_s,
                               .frontApplication = u"Text Editor"_s});
    // From here on the state is put in by hand, before either view is built, so both tabs draw
    // from the same filled model.
    model.setAvailableModels({u"team-model-7"_s, u"team-model-8"_s});
    ModelProbe::setApiKeyStatus(model, u"API key saved in keyring"_s);
    ModelProbe::setProviderTestStatus(model, u"Connected. Found 2 models."_s);
    ModelProbe::setLaunchAtLogin(model, false, u"Tavro Agent is not set to open at login."_s);
    model.refreshVoiceDiagnostics();
    for (const QString &line : {u"Provider settings saved with an API key in the keyring."_s,
                                u"Provider test succeeded for Team Gateway."_s, u"Safety mode changed to Ask before actions."_s})
        model.appendLog(line);
    ModelProbe::setMemories(model, {UserMemoryEntry::make(u"I prefer short, direct answers."_s,
                                                          UserMemoryEntry::Category::preferences,
                                                          QDateTime::currentDateTimeUtc()),
                                    UserMemoryEntry::make(u"My project is called Harbor."_s,
                                                          UserMemoryEntry::Category::projectDetails,
                                                          QDateTime::currentDateTimeUtc())});
    // One entry leaves its third string empty and the other its fourth, and their flags differ, so
    // the list gets both shapes.
    ModelProbe::setVisibleElements(model, {{1, u"push button"_s, u"Save"_s, {}, u"x 120 y 40 w 80 h 24"_s, true},
                                           {2, u"text"_s, {}, u"Untitled"_s, u"x 0 y 80 w 800 h 500"_s, false}});

    {
        // The inner scope destroys the settings view before the safety view is built on the same
        // model.
        SettingsTabView settings(model);
        save(settings, folder, u"settings-tab"_s);
    }
    SafetyTabView safety(model);
    save(safety, folder, u"safety-tab"_s);
}

} // namespace
