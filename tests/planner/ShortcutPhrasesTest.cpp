#include "AppModel.h"
#include "core/TextUtils.h"
#include "services/AgentPlanner.h"
#include "services/CommandGrammar.h"
#include "services/SpokenRequests.h"

#include "PlannerSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// What a shortcut phrase becomes: the shortcut pressed, or no press at all. A request that
// presses nothing goes on to the model (a question), or, where it names something risky,
// to the high-risk explanation.
struct ShortcutCase {
    QString typed;
    std::optional<QString> pressed;
    ActionKind otherwise = ActionKind::chatOnly;
};

// The phrases a person here types to press keys: those a row names whole are pressed as
// said; every other combination (more keys than a row names, keys the action cannot press)
// presses nothing.
const std::vector<ShortcutCase> &shortcutCases()
{
    static const std::vector<ShortcutCase> cases{
        {u"press ctrl c"_s, u"ctrl+c"_s},
        {u"press ctrl v"_s, u"ctrl+v"_s},
        {u"press ctrl+s"_s, u"ctrl+s"_s},
        {u"press Ctrl+A"_s, u"ctrl+a"_s},
        {u"press ctrl w"_s, u"ctrl+w"_s},
        {u"press ctrl l"_s, u"ctrl+l"_s},
        {u"press control c"_s, u"ctrl+c"_s},
        {u"press ctrl-c"_s, u"ctrl+c"_s},
        {u"press ctrl + v"_s, u"ctrl+v"_s},
        {u"press cmd s"_s, u"ctrl+s"_s},
        {u"press command w"_s, u"ctrl+w"_s},
        {u"press ctrl c then ctrl v"_s, u"ctrl+c"_s},
        {u"press ctrl c, then shift"_s, u"ctrl+c"_s},
        {u"press ctrl s to save the file"_s, u"ctrl+s"_s},
        {u"press ctrl c to copy the controller settings"_s, u"ctrl+c"_s},
        {u"press ctrl\tv"_s, u"ctrl+v"_s},
        {u"press ctrl\u00a0v"_s, u"ctrl+v"_s},
        {u"press ctrl \t+ \u00a0s"_s, u"ctrl+s"_s},
        {u"press enter"_s, u"return"_s},
        {u"press enter key"_s, u"return"_s},
        {u"press return"_s, u"return"_s},
        {u"press escape"_s, u"escape"_s},
        {u"press tab"_s, u"tab"_s},
        // More keys than any row names.
        {u"press ctrl alt t"_s, std::nullopt},
        {u"press ctrl+alt+t"_s, std::nullopt},
        {u"press ctrl-alt-t"_s, std::nullopt},
        {u"press command alt t"_s, std::nullopt},
        {u"press ctrl alt delete"_s, std::nullopt, ActionKind::needsConfirmation},
        {u"press ctrl alt l"_s, std::nullopt},
        {u"press ctrl alt f1"_s, std::nullopt},
        {u"press ctrl shift t"_s, std::nullopt},
        {u"press ctrl shift v"_s, std::nullopt},
        {u"press ctrl shift c"_s, std::nullopt},
        {u"press ctrl shift n"_s, std::nullopt},
        {u"press ctrl shift z"_s, std::nullopt},
        {u"press ctrl+shift+s"_s, std::nullopt},
        {u"press ctrl shift escape"_s, std::nullopt},
        {u"press ctrl shift tab"_s, std::nullopt},
        {u"press shift ctrl v"_s, std::nullopt},
        {u"press alt+ctrl+c"_s, std::nullopt},
        {u"press ctrl space"_s, std::nullopt},
        {u"press ctrl tab"_s, std::nullopt},
        {u"press ctrl enter"_s, std::nullopt},
        {u"press alt tab"_s, std::nullopt},
        {u"press shift tab"_s, std::nullopt},
        {u"press super l"_s, std::nullopt},
        {u"press super d"_s, std::nullopt},
        {u"press alt f4"_s, std::nullopt},
        {u"press alt f2"_s, std::nullopt},
        // More keys, said around the row's words: with "and", "with", "while holding", a
        // comma, or white space other than a plain space between the words.
        {u"press shift and ctrl s"_s, std::nullopt},
        {u"press shift, ctrl s"_s, std::nullopt},
        {u"press alt and shift and ctrl c"_s, std::nullopt},
        {u"press left shift ctrl v"_s, std::nullopt},
        {u"press ctrl s with shift"_s, std::nullopt},
        {u"press ctrl s with the shift key"_s, std::nullopt},
        {u"press ctrl v together with shift"_s, std::nullopt},
        {u"press ctrl a plus shift"_s, std::nullopt},
        {u"press ctrl w and alt"_s, std::nullopt},
        {u"press control c while holding alt"_s, std::nullopt},
        {u"press ctrl c while holding down alt"_s, std::nullopt},
        {u"press ctrl l while i hold shift"_s, std::nullopt},
        {u"press ctrl s with shift held"_s, std::nullopt},
        {u"press ctrl c and ctrl v"_s, std::nullopt},
        {u"press enter with shift"_s, std::nullopt},
        {u"press enter while holding ctrl"_s, std::nullopt},
        {u"press tab with alt"_s, std::nullopt},
        {u"press escape and shift"_s, std::nullopt},
        {u"press shift\tctrl v"_s, std::nullopt},
        {u"press shift\u00a0ctrl v"_s, std::nullopt},
        {u"press shift\u2003ctrl v"_s, std::nullopt},
        {u"press ctrl v\twith shift"_s, std::nullopt},
        {u"press ctrl s\u00a0with\u00a0shift"_s, std::nullopt},
        {u"press shift\nctrl v"_s, std::nullopt},
        {u"press shift\u200bctrl v"_s, std::nullopt},
        // A key of its own word that no row names.
        {u"press control center"_s, std::nullopt},
        {u"press control volume up"_s, std::nullopt},
        {u"press ctrl plus"_s, std::nullopt},
        {u"press ctrl minus"_s, std::nullopt},
        {u"press ctrl 0"_s, std::nullopt},
        {u"press ctrl z"_s, std::nullopt},
        {u"press ctrl f"_s, std::nullopt},
        {u"press ctrl t"_s, std::nullopt},
        {u"press ctrl r"_s, std::nullopt},
        {u"press ctrl x"_s, std::nullopt},
        {u"press super"_s, std::nullopt},
        {u"press print screen"_s, std::nullopt},
        {u"press volume up"_s, std::nullopt},
        {u"press volume down"_s, std::nullopt},
        {u"press mute"_s, std::nullopt},
        {u"press f5"_s, std::nullopt},
        {u"press f11"_s, std::nullopt},
        {u"press space"_s, std::nullopt},
        {u"press backspace"_s, std::nullopt},
        {u"press delete"_s, std::nullopt, ActionKind::needsConfirmation},
        {u"press home"_s, std::nullopt},
        {u"press page down"_s, std::nullopt},
        {u"press tabs"_s, std::nullopt},
        {u"press entertainment"_s, std::nullopt},
    };
    return cases;
}

// How the phrase is said: words between single spaces and no punctuation, "ctrl" as
// "control", digits as words.
QString spokenForm(const QString &typed)
{
    static const QStringList digits{u"zero"_s, u"one"_s, u"two"_s,   u"three"_s, u"four"_s,
                                    u"five"_s, u"six"_s, u"seven"_s, u"eight"_s, u"nine"_s};
    QString said = text::lowered(typed);
    said.replace(QRegularExpression(u"[^\\w']+"_s, QRegularExpression::UseUnicodePropertiesOption), u" "_s);
    said.replace(QRegularExpression(u"\\bctrl\\b"_s), u"control"_s);
    // "f11" is said "f eleven", "0" "zero".
    said.replace(QRegularExpression(u"\\bf(\\d+)\\b"_s), u"f \\1"_s);
    said.replace(u"11"_s, u"eleven"_s);
    for (int d = 0; d <= 9; ++d)
        said.replace(QString::number(d), digits[d]);
    return said.split(u' ', Qt::SkipEmptyParts).join(u' ');
}

void expectPressedAsSaid(const AgentTask &task, const ShortcutCase &c, const std::string &road)
{
    const auto *press = task.action.as<action::PressShortcut>();
    if (c.pressed) {
        ASSERT_NE(press, nullptr) << road << " \"" << c.typed.toStdString() << "\" pressed nothing: "
                                  << toText(task.action.kind()).toStdString();
        EXPECT_EQ(press->shortcut, *c.pressed) << road << " \"" << c.typed.toStdString() << "\"";
        EXPECT_TRUE(task.requiresConfirmation);
        return;
    }
    EXPECT_EQ(press, nullptr) << road << " \"" << c.typed.toStdString() << "\" pressed "
                              << press->shortcut.toStdString();
    EXPECT_EQ(task.action.kind(), c.otherwise) << road << " \"" << c.typed.toStdString() << "\"";
}

TEST(ShortcutPhrases, TypedAreEachPressedAsSaidOrAskedOfTheModel)
{
    const AgentPlanner planner;
    for (const ShortcutCase &c : shortcutCases())
        for (SafetyMode mode : {SafetyMode::autopilotSafe, SafetyMode::askBeforeActions})
            expectPressedAsSaid(planner.plan(c.typed, mode), c, "typed");
}

// Spoken, the phrase comes through the road of a heard request: the recognizer's words,
// read as typed. The grammar the recognizer listens with is built from the same rows.
TEST(ShortcutPhrases, SpokenAreEachPressedAsSaidOrAskedOfTheModel)
{
    const ModelCommands model = AppModel::spokenCommands();
    const SpokenRequests requests(buildCommandGrammar(planner::spokenPhrases(), model), model);
    const AgentPlanner planner;
    for (const ShortcutCase &c : shortcutCases()) {
        const QString said = spokenForm(c.typed);
        const QString heard = requests.heard(said, std::nullopt).request;
        expectPressedAsSaid(planner.plan(heard, SafetyMode::autopilotSafe), c, "spoken \"" + said.toStdString() + "\"");
    }
}

} // namespace
