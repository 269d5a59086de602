/*
 * Reads the accessible elements of an application, numbers the useful ones, and later clicks,
 * types, sends shortcuts or scrolls in that application. Acting calls share one path: check
 * permission, settle on the target application, bring it forward and wait for its focus, then post
 * input. The held target and the time it was taken tell a focus change caused by the desktop from
 * one the user made. An inspection has to come before a click, because the click looks its number
 * up in the index the inspection left behind. Cancellation ends these operations quietly, so a
 * success value can also mean that nothing, or only a part, was sent.
 */
#include "services/ComputerControlService.h"

#include "core/AwaitWithin.h"
#include "core/TextUtils.h"

#include <QCollator>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRectF>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tavro {

namespace {

Q_LOGGING_CATEGORY(lcComputerControl, "tavro.computercontrol")

using namespace Qt::Literals::StringLiterals;

// The application element is level 0 and elements deeper than this are not read, so levels 1 to 5
// are listed. Containers that countsAsLevel rejects do not use up a level.
constexpr int inspectionMaxDepth = 5;

// The frame as read, when both position and size are usable numbers.
std::optional<QRectF> frameOf(const AccessibilityElement::Attributes &attributes)
{
    const auto &position = attributes.position;
    const auto &size = attributes.size;
    if (!position || !size)
        return std::nullopt;
    // NaN and infinity fail isfinite. The bound at the largest int keeps out absurd coordinates,
    // so the later conversion to whole numbers in frameDescription stays in range.
    const auto usable = [](qreal v) {
        return std::isfinite(v) && std::abs(v) < qreal(std::numeric_limits<int>::max());
    };
    if (!usable(position->x()) || !usable(position->y()) || !usable(size->width()) || !usable(size->height()))
        return std::nullopt;
    return QRectF(*position, *size);
}

// Keeps a text only when its lower-cased form was not kept before; the first one wins.
QStringList uniquedCaseInsensitive(const QStringList &texts)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString &t : texts) {
        // The key serves the comparison only; the text is kept in its own spelling. For "Mail",
        // "mail", "Notes" the result is "Mail", "Notes".
        const QString key = text::lowered(t);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(t);
    }
    return kept;
}

// A name is required even for something that can be pressed, since a nameless entry would tell the
// reader nothing. After that, either a press action or a known kind of role is enough.
bool isUseful(const AccessibilityElementSnapshot &snapshot)
{
    if (text::trimmed(snapshot.displayName()).isEmpty())
        return false;
    if (snapshot.canPress)
        return true;
    const QString role = text::lowered(snapshot.role);
    static const std::array<QString, 7> kinds{u"button"_s, u"link"_s,  u"textfield"_s, u"checkbox"_s,
                                              u"menuitem"_s, u"radio"_s, u"tab"_s};
    // The role is searched for the kind, not compared with it, so a longer role such as "push
    // button" passes through "button".
    return std::any_of(kinds.begin(), kinds.end(), [&](const QString &k) { return role.contains(k); });
}

// A frame that a person can see: not empty, and at least partly on screen.
bool isOnScreen(const QRectF &frame, const std::optional<QRectF> &screen)
{
    // Without a known screen a positive size is enough. QRectF does not count rectangles that
    // merely share an edge as intersecting, so a frame lying exactly beside the screen is left
    // out.
    return frame.width() > 0 && frame.height() > 0 && (!screen || screen->intersects(frame));
}

// Unnamed containers without a value or an action (fillers, panels, scroll panes,
// viewports) only wrap the controls inside them; the depth limit counts controls.
bool countsAsLevel(const AccessibilityElement::Attributes &attributes)
{
    // One filled field is enough. A window titled "Settings" counts, while an untitled panel with
    // no value and no actions lets its children stay on its own level.
    return !attributes.title.isEmpty() || !attributes.value.isEmpty() || !attributes.actionNames.isEmpty();
}

// A piece of text that may not be typed and the reason shown for it. The key has to be lower case,
// because it is searched for in lower-cased text.
struct TypedTextRule {
    QString key;
    QString reason;
};

// A set of keys that may not be pressed together. The names have to be in the form pressShortcut
// normalizes to, for example "ctrl" and not "control", or the rule will not match.
struct ShortcutRule {
    QStringList keys;
    QString reason;
};

// The rules are tried in order and the first match gives the reason. The reason texts also serve
// isDenyReason, which recognizes a refusal by comparing them whole.
const std::array<TypedTextRule, 5> &typedTextRules()
{
    static const std::array<TypedTextRule, 5> rules{{
        {u"curl "_s, u"piping downloaded scripts is unsafe"_s},
        {u"wget "_s, u"piping downloaded scripts is unsafe"_s},
        {u"rm -rf /"_s, u"recursive root deletion is blocked"_s},
        {u"sudo rm -"_s, u"destructive sudo deletion is blocked"_s},
        {u":(){ :|:& };:"_s, u"fork-bomb text is blocked"_s},
    }};
    return rules;
}

// Kept in one place because blockedTypedTextReason returns this text and isDenyReason compares
// against it; two differing copies would make the advice for this refusal disappear.
QString downloadAndRunReason() { return u"download-and-run shell commands are blocked"_s; }

const std::array<ShortcutRule, 5> &shortcutRules()
{
    static const std::array<ShortcutRule, 5> rules{{
        {{u"ctrl"_s, u"alt"_s, u"backspace"_s}, u"force log out shortcut is blocked"_s},
        {{u"ctrl"_s, u"alt"_s, u"delete"_s}, u"log out shortcut is blocked"_s},
        {{u"super"_s, u"l"_s}, u"lock screen shortcut is blocked"_s},
        {{u"ctrl"_s, u"alt"_s, u"l"_s}, u"lock screen shortcut is blocked"_s},
        {{u"shift"_s, u"delete"_s}, u"force delete shortcut is blocked"_s},
    }};
    return rules;
}

struct ShortcutKey {
    QString letter;
    InputEvents::KeyCode code;
};

} // namespace

// The references are stored, not copied, so the five collaborators have to outlive the service.
// The address opener is moved in and may be empty, which openAccessibilitySettings checks for.
ComputerControlService::ComputerControlService(Accessibility &accessibility, RunningApplications &applications,
                                               WindowList &windows, InputEvents &input, Clock &clock,
                                               OpenAddress openAddress)
    : m_accessibility(accessibility)
    , m_applications(applications)
    , m_windows(windows)
    , m_input(input)
    , m_clock(clock)
    , m_openAddress(std::move(openAddress))
{
}

QCoro::Task<bool> ComputerControlService::isAccessibilityTrusted(bool prompt)
{
    co_return co_await m_accessibility.isProcessTrusted(prompt);
}

QString ComputerControlService::frameDescription(const AccessibilityElement::Attributes &attributes)
{
    const auto frame = frameOf(attributes);
    // Missing and unusable geometry share this one text, so a reader of the snapshot cannot tell
    // them apart.
    if (!frame)
        return u"unknown frame"_s;
    // Truncation goes towards zero on both sides: 10.7 becomes 10 and -3.7 becomes -3.
    const auto whole = [](qreal v) { return QString::number(static_cast<qint64>(std::trunc(v))); };
    return u"x:"_s + whole(frame->x()) + u" y:"_s + whole(frame->y()) + u" w:"_s + whole(std::abs(frame->width()))
           + u" h:"_s + whole(std::abs(frame->height()));
}

// One inspection's reading. Once a read ran past the call time-out, the reads took the
// whole budget together, or the caller cancelled, nothing more is asked.
struct ComputerControlService::Walk {
    // Held by reference, so a walk must not outlive the service's clock. The walk itself is passed
    // by reference through the recursion, which is how one stop or one full list ends every level
    // of it.
    Clock &clock;
    CancelToken token;
    QDateTime deadline;
    int limit = 0;
    int maxDepth = 0;
    std::optional<QRectF> screen;
    QList<Collected> collected;
    bool stopped = false;

    // A limit of zero or less is full from the start, so no element is read.
    bool full() const { return collected.size() >= limit; }

    // Asked before a read, not during it: the budget is compared with the clock between reads, and
    // a read that began in time is bounded by its own time-out in read().
    bool mayRead()
    {
        if (stopped)
            return false;
        // Cancellation is looked at before the deadline, so a cancelled inspection does not log
        // that the application was slow.
        if (token.isCancelled()) {
            stopped = true;
        } else if (clock.now() >= deadline) {
            qCWarning(lcComputerControl) << "inspection read only part of the interface: its reads took"
                                         << readBudget.count() << "ms";
            stopped = true;
        }
        return !stopped;
    }

    // Wraps one question to the application in the call time-out. An empty result means no answer
    // or a cancellation; both set stopped, so one hanging application costs a single time-out and
    // not one for each element.
    template <typename T>
    QCoro::Task<std::optional<T>> read(QCoro::Task<T> task)
    {
        auto result = co_await awaitWithin(clock, callTimeout, std::move(task), token);
        if (!result && !token.isCancelled())
            qCWarning(lcComputerControl) << "the application did not answer within" << callTimeout.count()
                                         << "ms; it is not asked again in this inspection";
        if (!result)
            stopped = true;
        co_return result;
    }
};

// Fails only for missing permission or a missing target. A slow, silent or cancelled application
// gives a successful but shorter list, possibly an empty one, with numbers running from 1 without
// gaps.
QCoro::Task<std::expected<QList<AccessibilityElementSnapshot>, ComputerControlError>>
ComputerControlService::inspectVisibleElements(int limit, CancelToken token)
{
    using Result = std::expected<QList<AccessibilityElementSnapshot>, ComputerControlError>;
    if (!co_await isAccessibilityTrusted(false))
        co_return Result(std::unexpect, ComputerControlError::accessibilityPermissionMissing());
    const auto front = target();
    if (!front)
        co_return Result(std::unexpect, front.error());
    // Cleared only after the permission and target checks, so an inspection refused there leaves
    // the earlier numbers usable. From here on the old numbers are gone, even if the new reading
    // finds nothing.
    m_indexedElements.clear();
    // Process and name are remembered with the index, so clickElement can refuse a number that
    // belongs to another application and say which one it came from.
    m_indexedProcess = front->processId;
    m_indexedName = front->localizedName.value_or(u"another app"_s);

    // The deadline is fixed before the application element is fetched, so a slow fetch uses up
    // time that the element reads would have had.
    Walk walk{m_clock, token, m_clock.now().addMSecs(readBudget.count()), limit, inspectionMaxDepth,
              m_windows.screenFrame(), {}, false};
    const auto app = co_await awaitWithin(m_clock, readBudget, m_accessibility.applicationElement(front->processId),
                                          token);
    // Two things can be absent here: the answer itself, when the wait ended without one, and the
    // element inside the answer.
    if (app && *app)
        co_await collectElements(walk, *app, 0);

    QList<AccessibilityElementSnapshot> snapshots;
    snapshots.reserve(walk.collected.size());
    // The index is filled in one go after the walk. While the walk is suspended the index is
    // empty, and a click by number is answered with "not found" instead of reaching a half-built
    // list.
    for (const Collected &c : std::as_const(walk.collected)) {
        m_indexedElements.insert(c.snapshot.id, c.element);
        snapshots.append(c.snapshot);
    }
    co_return snapshots;
}

// Goes depth first and lists an element before its children, so numbers follow the order of the
// tree. The depth limit does not bound a chain of unnamed containers; there the item limit and the
// time budget end the descent.
QCoro::Task<void> ComputerControlService::collectElements(Walk &walk, AccessibilityElementRef element,
                                                          int depth) const
{
    // The cheap tests come first; mayRead may log and stop the walk, so it is asked only when a
    // read would follow.
    if (depth > walk.maxDepth || walk.full() || !walk.mayRead())
        co_return;
    const auto attributes = co_await walk.read(element->attributes());
    if (!attributes)
        co_return;
    QString role = attributes->role;
    if (!role.isEmpty()) {
        AccessibilityElementSnapshot snapshot;
        snapshot.title = attributes->title;
        snapshot.value = attributes->value;
        snapshot.canPress = attributes->actionNames.contains(AccessibilityElement::pressActionName());
        // Changes the local copy of the role, so "AXButton" is stored as "Button"; roles without
        // that part stay as they are.
        snapshot.role = role.remove(u"AX"_s);
        snapshot.frameDescription = frameDescription(*attributes);
        // The number is provisional until the element is appended. With two collected it is 3, and
        // if this element is rejected the next candidate gets 3 again, which keeps the numbering
        // without gaps.
        snapshot.id = int(walk.collected.size()) + 1;
        // Only what is shown is listed: the items of a closed menu and hidden widgets are not.
        const auto frame = frameOf(*attributes);
        if (isUseful(snapshot) && !attributes->hidden && frame && isOnScreen(*frame, walk.screen))
            walk.collected.append({element, snapshot});
    }
    // A hidden element ends its whole branch, so its children are not even counted. One that is
    // merely unnamed or off screen does not: its children are still visited.
    if (attributes->hidden)
        co_return;
    // The application element is level 0 whatever it shows.
    const int childDepth = depth == 0 || countsAsLevel(*attributes) ? depth + 1 : depth;
    // Repeats the entry test for the children in advance, which saves asking for a child count
    // when none of the children could be read.
    if (childDepth > walk.maxDepth || walk.full() || !walk.mayRead())
        co_return;
    const auto count = co_await walk.read(element->childCount());
    if (!count)
        co_return;
    for (int i = 0; i < *count; ++i) {
        // A missing child is skipped and its siblings are still visited.
        if (const AccessibilityElementRef child = element->childAt(i))
            co_await collectElements(walk, child, childDepth);
        // Depth is not tested here, since it is the same for all siblings; a full list or a
        // stopped walk holds for the rest of them.
        if (walk.full() || walk.stopped)
            break;
    }
}

// Duplicates go before the cut, so the limit counts distinct names. The cut comes after sorting,
// so the alphabetically first names are kept, not the first ones reported.
QStringList ComputerControlService::runningApplicationNames(int limit)
{
    QStringList names;
    for (const RunningApplication &app : m_applications.runningApplications()) {
        if (!app.localizedName || text::trimmed(*app.localizedName).isEmpty())
            continue;
        names.append(*app.localizedName);
    }
    names = uniquedCaseInsensitive(names);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that compare equal keep the order in which they were reported, because the sort is
    // stable.
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    // A negative length would make mid return the whole list, so a negative limit is raised to
    // zero and gives an empty one.
    return names.mid(0, std::max(limit, 0));
}

// Keeps the order of the window list. An unavailable list and a list without usable windows both
// come back as an empty result.
QStringList ComputerControlService::visibleWindowSummaries(int limit)
{
    const auto windows = m_windows.onScreenWindows();
    if (!windows)
        return {};
    QStringList summaries;
    for (const WindowInfo &window : *windows) {
        const QString owner = window.ownerName.value_or(QString());
        const QString name = window.name.value_or(QString());
        // A window with no layer information is treated like one on layer 0; only a known,
        // different layer excludes it.
        if (window.layer && *window.layer != 0)
            continue;
        if (owner.isEmpty())
            continue;
        // Owner "Editor" with name "notes.txt" gives "Editor: notes.txt"; without a name it is
        // just "Editor". Several unnamed windows of one owner therefore collapse into one line
        // below.
        summaries.append(name.isEmpty() ? owner : owner + u": "_s + name);
    }
    return uniquedCaseInsensitive(summaries).mid(0, std::max(limit, 0));
}

// Gathers a status for display and neither prompts for permission nor activates anything. Without
// permission the report is still filled in; only the capability states and the inspect text
// change.
QCoro::Task<AdvancedComputerUseReport> ComputerControlService::advancedReport()
{
    using State = ComputerUseCapability::State;
    AdvancedComputerUseReport report;
    const bool trusted = co_await isAccessibilityTrusted(false);
    report.accessibilityTrusted = trusted;
    report.generatedAt = m_clock.now();
    const auto front = m_applications.frontmostApplication();
    report.activeApp = front && front->localizedName && !front->localizedName->isEmpty() ? *front->localizedName
                                                                                          : u"Unknown app"_s;
    report.runningApps = runningApplicationNames(20);
    report.visibleWindows = visibleWindowSummaries(12);
    // Permission alone does not make the acting capabilities ready: they move from needing
    // permission to needing confirmation.
    const State acting = trusted ? State::confirmationRequired : State::needsPermission;
    report.capabilities = {
        {u"inspect"_s, u"Inspect visible UI"_s,
         trusted ? u"Can read Accessibility elements in the active app."_s : u"Needs the accessibility bus on."_s,
         u"list.bullet.rectangle"_s, trusted ? State::ready : State::needsPermission},
        {u"click"_s, u"Confirmed click"_s, u"Clicks only numbered elements after confirmation."_s,
         u"cursorarrow.click"_s, acting},
        {u"type"_s, u"Confirmed typing"_s,
         u"Types into the focused field after confirmation and blocks dangerous shell text."_s, u"keyboard"_s, acting},
        {u"scroll"_s, u"Confirmed scroll"_s, u"Can scroll the active app after confirmation."_s,
         u"arrow.up.and.down"_s, acting},
        {u"ocr"_s, u"Screen OCR"_s, u"Planned. Requires a privacy-first screen capture flow."_s,
         u"text.viewfinder"_s, State::planned},
    };
    co_return report;
}

// Takes the first running application whose name contains the wanted text, ignoring case, so
// "edit" finds "Text Editor". Success means a match was found and activation was asked for, not
// that it has the focus.
std::expected<void, ComputerControlError> ComputerControlService::focusApplication(const QString &name)
{
    const QString wanted = text::lowered(text::trimmed(name));
    // An empty text is contained in every name, so without this test a blank request would
    // activate whichever application is listed first.
    if (wanted.isEmpty())
        return std::unexpected(ComputerControlError::noFrontmostApplication());
    for (const RunningApplication &app : m_applications.runningApplications()) {
        if (text::lowered(app.localizedName.value_or(QString())).contains(wanted)) {
            m_applications.activate(app);
            return {};
        }
    }
    return std::unexpected(ComputerControlError::noFrontmostApplication());
}

void ComputerControlService::openAccessibilitySettings()
{
    const QUrl address(u"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"_s);
    // The opener is an optional callback; calling an empty std::function would throw.
    if (!address.isValid() || !m_openAddress)
        return;
    m_openAddress(address);
}

// Polls until the target's application element can be fetched. The deadline is tested after an
// attempt, so even a wait of zero asks once, and the last attempt may run past the deadline by up
// to a call time-out.
QCoro::Task<bool> ComputerControlService::waitForTargetOnBus(std::chrono::milliseconds within, CancelToken token)
{
    const auto wanted = target();
    if (!wanted)
        co_return false;
    // Taken once before the loop: a target changed during the wait does not change which process
    // is waited for.
    const qint64 processId = wanted->processId;
    const QDateTime until = m_clock.now().addMSecs(within.count());
    while (true) {
        const auto app =
            co_await awaitWithin(m_clock, callTimeout, m_accessibility.applicationElement(processId), token);
        if (app && *app)
            co_return true;
        if (token.isCancelled())
            co_return false;
        if (m_clock.now() >= until) {
            // Its input still goes by the X server; only what is read through the bus is missing.
            qCWarning(lcComputerControl) << wanted->localizedName.value_or(QString())
                                         << "did not show on the accessibility bus within" << within.count() << "ms";
            co_return false;
        }
        if (!co_await m_clock.sleep(busJoinPoll, token))
            co_return false;
    }
}

// Lets Tavro's own windows pass input for as long as one acting operation runs.
class ComputerControlService::Passage {
public:
    // Counts the operations in progress, since coroutines can overlap. With two running the count
    // goes 0, 1, 2, 1, 0, and the windows are switched at the first step up and the last step down
    // only.
    explicit Passage(ComputerControlService &service) : m_service(service)
    {
        if (m_service.m_passing++ == 0 && m_service.m_ownWindows)
            m_service.m_ownWindows->setPassingInput(true);
    }
    // Runs when the coroutine that owns it finishes, whichever co_return it takes, so refusals and
    // cancellations restore the windows too.
    ~Passage()
    {
        if (--m_service.m_passing == 0 && m_service.m_ownWindows)
            m_service.m_ownWindows->setPassingInput(false);
    }
    // A copy would lower the count a second time without having raised it.
    Passage(const Passage &) = delete;
    Passage &operator=(const Passage &) = delete;

private:
    ComputerControlService &m_service;
};

// Holds the application in front now, together with the desktop time. With nothing in front both
// are cleared, and target() goes back to asking for the frontmost application on each call.
void ComputerControlService::holdTarget()
{
    m_target = m_applications.frontmostApplication();
    m_targetSince = m_target ? m_applications.desktopTime() : std::nullopt;
}

void ComputerControlService::holdTarget(const RunningApplication &application)
{
    m_target = application;
    // Switching to another application within a task keeps the earlier time, so input the user has
    // given elsewhere since asking still counts. Only a target without a time gets a new one.
    if (!m_targetSince)
        m_targetSince = m_applications.desktopTime();
}

// Moves the reference time forward: input given before this moment no longer counts as the user
// having gone elsewhere. Does nothing without a held target.
void ComputerControlService::noteUserTurn()
{
    if (m_target)
        m_targetSince = m_applications.desktopTime();
}

QCoro::Task<void> ComputerControlService::giveFocusToTarget(CancelToken token)
{
    if (!m_target)
        co_return;
    // The user was at Tavro until its window hid.
    noteUserTurn();
    // A target is held at this point, so target() can fail only because its process is no longer
    // among the running ones.
    const auto wanted = target();
    if (!wanted) {
        // It has quit: the application in front, as when no task runs.
        if (const auto front = m_applications.frontmostApplication())
            m_applications.activate(*front);
        co_return;
    }
    const auto refusal = co_await untilHoldsFocus(*wanted, token);
    // An empty refusal can also mean cancellation, so the token is checked before the result is
    // taken as focus gained.
    if (token.isCancelled())
        co_return;
    if (!refusal) {
        // Whatever window had the keyboard meanwhile (the one under the pointer) had it by
        // Tavro's doing.
        noteUserTurn();
        co_return;
    }
    // No warning when the user moved on by choice; then leaving the focus where it is was the
    // right outcome.
    if (const auto focused = m_applications.focusedApplication(); !focused || !wentElsewhere(*focused, *wanted))
        qCWarning(lcComputerControl) << "the keyboard did not go back to" << wanted->localizedName.value_or(QString());
}

// An empty result means no target is held; a held target without a name gives the placeholder
// instead.
std::optional<QString> ComputerControlService::targetName() const
{
    if (!m_target)
        return std::nullopt;
    return m_target->localizedName.value_or(u"Unknown app"_s);
}

// With a held target the answer is that application or an error, not the frontmost one in its
// place. Otherwise input meant for an application that has quit would land in whatever is in
// front.
std::expected<RunningApplication, ComputerControlError> ComputerControlService::target()
{
    if (!m_target) {
        if (auto front = m_applications.frontmostApplication())
            return *front;
        return std::unexpected(ComputerControlError::noFrontmostApplication());
    }
    const QList<RunningApplication> running = m_applications.runningApplications();
    if (std::none_of(running.begin(), running.end(), [&](const RunningApplication &a) {
            return a.processId == m_target->processId;
        }))
        return std::unexpected(ComputerControlError::noFrontmostApplication());
    return *m_target;
}

// Tells a deliberate move from a stray focus change. Focus in another application counts as
// deliberate only if the user's last input there came after the target's time; an empty result
// lets the caller ask for the focus again.
std::optional<ComputerControlError> ComputerControlService::wentElsewhere(const RunningApplication &other,
                                                                          const RunningApplication &target)
{
    // The program's own windows and the target itself are not "elsewhere", and without a reference
    // time there is nothing to compare the input with.
    if (other.processId == QCoreApplication::applicationPid() || other.processId == target.processId
        || !m_targetSince)
        return std::nullopt;
    const auto input = m_applications.lastUserInput(other);
    if (!input || !isAfter(*input, *m_targetSince))
        return std::nullopt;
    const QString there = other.localizedName.value_or(u"another app"_s);
    const QString meant = target.localizedName.value_or(u"the app you asked from"_s);
    return ComputerControlError::blockedAction(u"you went on in "_s + there
                                               + u" after asking, so nothing was sent to "_s + meant + u" or to "_s
                                               + there + u". Go back to "_s + meant + u" and ask again."_s);
}

// A cancelled wait also returns the application as a success, so callers have to test the token
// before they use the result or post anything.
QCoro::Task<std::expected<RunningApplication, ComputerControlError>>
ComputerControlService::bringTargetForward(CancelToken token)
{
    const auto wanted = target();
    if (!wanted)
        co_return std::unexpected(wanted.error());
    if (const auto refusal = co_await untilHoldsFocus(*wanted, token))
        co_return std::unexpected(*refusal);
    co_return *wanted; // or cancelled: the caller posts nothing
}

// Waits for the focus and returns an empty value when it is there or the wait was cancelled,
// otherwise the refusal to show. The application is taken by value because the coroutine suspends,
// and a reference could dangle by the time it resumes.
QCoro::Task<std::optional<ComputerControlError>> ComputerControlService::untilHoldsFocus(RunningApplication app,
                                                                                        CancelToken token)
{
    // The window manager answers in its own time, and a window that the pointer enters as
    // Tavro's own windows hide or pass input may take the focus meanwhile: the target is
    // asked again until it holds the focus.
    const QDateTime until = m_clock.now().addMSecs(activationTimeout.count());
    // Starts invalid, which makes the first pass without focus activate at once; later activations
    // are spaced by the retry interval.
    QDateTime askAgain;
    while (true) {
        const auto focused = m_applications.focusedApplication();
        if (focused && focused->processId == app.processId)
            co_return std::nullopt;
        if (focused) {
            // Checked before activating again, so the focus is not pulled away from a window the
            // user has gone to on purpose.
            if (auto refusal = wentElsewhere(*focused, app))
                co_return refusal;
        }
        const QDateTime now = m_clock.now();
        if (now >= until)
            break;
        if (!askAgain.isValid() || now >= askAgain) {
            if (!m_applications.activate(app))
                qCWarning(lcComputerControl)
                    << "the desktop did not bring" << app.localizedName.value_or(QString()) << "forward";
            askAgain = now.addMSecs(activationRetry.count());
            continue; // it may have the focus at once
        }
        if (!co_await m_clock.sleep(activationPoll, token))
            co_return std::nullopt;
    }
    // Reads the focus once more, so a target that got it at the last moment still counts as
    // reached.
    co_return focusRefusal(app);
}

// A single look without waiting or activating, cheap enough for the typing loop to make before
// each character.
std::optional<ComputerControlError> ComputerControlService::focusRefusal(const RunningApplication &target)
{
    const auto focused = m_applications.focusedApplication();
    if (focused && focused->processId == target.processId)
        return std::nullopt;
    if (focused) {
        if (auto refusal = wentElsewhere(*focused, target))
            return refusal;
    }
    return ComputerControlError::blockedAction(target.localizedName.value_or(u"The app you asked from"_s)
                                               + u" did not take the keyboard focus, so nothing was sent. Click into "
                                                 u"its window, then ask again."_s);
}

// Says whether input at a point would land in the target, in a window above it, or where the
// target is not shown. The optional output receives the topmost window for use in a message; a
// point off the screen returns before it is written.
ComputerControlService::Reach ComputerControlService::reach(QPointF point, const RunningApplication &front,
                                                          std::optional<WindowInfo> *topmost)
{
    if (const auto screen = m_windows.screenFrame(); screen && !screen->contains(point))
        return Reach::notShown;
    const auto top = m_windows.windowAt(point);
    if (topmost)
        *topmost = top;
    if (top && top->processId == front.processId)
        return Reach::front;
    // Shown there, under another window; or not shown there at all (minimized, moved away).
    const auto windows = m_windows.onScreenWindows();
    // Only the target's own frames are tested. One of them contains the point while another window
    // is on top, so it is covered; with no such frame it is not shown there.
    const bool under = windows && std::any_of(windows->begin(), windows->end(), [&](const WindowInfo &w) {
                           return w.processId == front.processId && w.frame && w.frame->contains(point);
                       });
    return under ? Reach::covered : Reach::notShown;
}

// Checks that the number still stands for something visible in the right application, tries the
// element's own press action, and uses a mouse click only if that is refused. Success means the
// click was sent or the task was cancelled.
QCoro::Task<std::expected<void, ComputerControlError>> ComputerControlService::clickElement(int index,
                                                                                           CancelToken token)
{
    using Result = std::expected<void, ComputerControlError>;
    using Press = AccessibilityElement::PressResult;
    if (!co_await isAccessibilityTrusted(false))
        co_return Result(std::unexpect, ComputerControlError::accessibilityPermissionMissing());
    const auto it = m_indexedElements.constFind(index);
    if (it == m_indexedElements.constEnd())
        co_return Result(std::unexpect, ComputerControlError::elementNotFound(index));
    // Taken out of the index before the coroutine waits again. A new inspection during such a wait
    // clears the index, which would leave the iterator invalid.
    const AccessibilityElementRef element = *it;
    const auto wanted = target();
    if (!wanted)
        co_return Result(std::unexpect, wanted.error());
    const QString appName = wanted->localizedName.value_or(u"the app"_s);
    if (wanted->processId != m_indexedProcess)
        co_return Result(std::unexpect,
                         ComputerControlError::blockedAction(
                             u"the numbers belong to "_s + m_indexedName + u", not "_s + appName
                             + u". Say Inspect UI while you are in "_s + appName
                             + u" to number its elements, then ask again."_s));
    // Created before the target is brought forward and alive until the coroutine ends, so the
    // passage covers the focus change, the look at the windows and the click.
    const Passage passage(*this);
    const auto front = co_await bringTargetForward(token);
    if (token.isCancelled())
        co_return Result();
    if (!front)
        co_return Result(std::unexpect, front.error());
    // The element as it is now: it may have closed, moved or gone since it was numbered.
    const QString number = u"#"_s + QString::number(index);
    // Built once because two checks below end with it: the element no longer has a usable frame,
    // or its centre is not shown.
    const auto notShown = ComputerControlError::blockedAction(
        number + u" is no longer on screen. Bring "_s + appName
        + u"'s window back into view, then say Inspect UI to number its elements again."_s);
    const auto attributes = co_await awaitWithin(m_clock, callTimeout, element->attributes(), token);
    if (token.isCancelled())
        co_return Result();
    const auto frame = attributes ? frameOf(*attributes) : std::nullopt;
    // An element that did not answer in time has no frame either and is refused the same way,
    // instead of being clicked at a remembered place.
    if (!frame || attributes->hidden || frame->isEmpty())
        co_return Result(std::unexpect, notShown);
    // A frame at x 100 with width 40 gives 120. The same point is used for the cover test and for
    // the click, so what was tested is what is hit.
    const QPointF centre(frame->x() + frame->width() / 2, frame->y() + frame->height() / 2);
    std::optional<WindowInfo> topmost;
    switch (reach(centre, *front, &topmost)) {
    case Reach::front:
        break;
    case Reach::covered: {
        // The window on top may have no owner, or one with an empty name; then the message speaks
        // of another window.
        const QString owner = topmost && topmost->ownerName && !topmost->ownerName->isEmpty()
                                  ? *topmost->ownerName + u"'s window"_s
                                  : u"another window"_s;
        co_return Result(std::unexpect,
                         ComputerControlError::blockedAction(number + u" is covered by "_s + owner
                                                             + u", so the click would land there. Move that window "
                                                               u"aside, then ask again."_s));
    }
    case Reach::notShown:
        co_return Result(std::unexpect, notShown);
    }
    const auto pressed = co_await awaitWithin(m_clock, callTimeout, element->press(), token);
    // Unanswered, the press may still have run: reported as sent, never followed by a mouse click.
    if (!pressed || *pressed != Press::refused || token.isCancelled())
        co_return Result();
    // A click that could not be posted is a failure, not a silent success.
    if (!m_input.postLeftClick(centre))
        co_return Result(std::unexpect, ComputerControlError::cannotCreateKeyboardEvent());
    co_return Result();
}

// Chooses the hint to show beside an error, or none. A missing application gets its own hint, and
// the fallback is dropped if the message already contains it, so the user does not read it twice.
QString ComputerControlService::advice(const ComputerControlError &error, const QString &fallback)
{
    using Kind = ComputerControlError::Kind;
    // A message that already gives the advice says it once.
    if (!fallback.isEmpty() && error.message().contains(fallback))
        return {};
    switch (error.kind) {
    case Kind::noFrontmostApplication:
        return u"Click into the app you want me to use, then ask again."_s;
    case Kind::blockedAction:
        // The deny rules give a bare reason; the acting operations' refusals say what helps.
        return isDenyReason(error.text) ? fallback : QString();
    default:
        return fallback;
    }
}

// Compares complete texts, so a changed reason has to come from the same rule tables or it will no
// longer be recognized as a deny rule.
bool ComputerControlService::isDenyReason(const QString &reason)
{
    if (reason == downloadAndRunReason())
        return true;
    return std::any_of(typedTextRules().begin(), typedTextRules().end(),
                       [&](const TypedTextRule &r) { return r.reason == reason; })
           || std::any_of(shortcutRules().begin(), shortcutRules().end(),
                          [&](const ShortcutRule &r) { return r.reason == reason; });
}

std::optional<QString> ComputerControlService::blockedTypedTextReason(const QString &typed)
{
    const QString lower = text::lowered(typed);
    // Comes before the table because the table also matches "curl " and "wget ". For "curl x | sh"
    // the user gets the more exact reason; for "curl x" alone the table's one.
    if ((lower.contains(u"curl "_s) || lower.contains(u"wget "_s))
        && (lower.contains(u"| bash"_s) || lower.contains(u"| sh"_s)))
        return downloadAndRunReason();
    for (const TypedTextRule &rule : typedTextRules()) {
        if (lower.contains(rule.key))
            return rule.reason;
    }
    return std::nullopt;
}

// Posts the text one character at a time and checks the focus before each. A refusal, failure or
// cancellation part way leaves the characters already sent in place. The text is taken by value
// because the coroutine suspends between characters.
QCoro::Task<std::expected<void, ComputerControlError>>
ComputerControlService::typeTextIntoFocusedField(QString typed, CancelToken token)
{
    if (!co_await isAccessibilityTrusted(false))
        co_return std::unexpected(ComputerControlError::accessibilityPermissionMissing());
    // Tested on the whole text before the focus is touched, so a refused text moves no window and
    // sends no first characters.
    if (const auto reason = blockedTypedTextReason(typed))
        co_return std::unexpected(ComputerControlError::blockedAction(*reason));
    // Nothing to type is a success, and the target is not brought forward for it.
    if (typed.isEmpty())
        co_return std::expected<void, ComputerControlError>{};
    // Keys go to the focus, not through windows: Tavro's Stop stays clickable while typing.
    const auto front = co_await bringTargetForward(token);
    if (token.isCancelled())
        co_return std::expected<void, ComputerControlError>{};
    if (!front)
        co_return std::unexpected(front.error());
    // Split by what a reader sees as one character: a letter followed by a combining accent is one
    // entry and is posted in one step.
    const QStringList characters = text::graphemes(typed);
    for (const QString &character : characters) {
        if (token.isCancelled())
            co_return std::expected<void, ComputerControlError>{};
        // Keys go wherever the focus is: a window the pointer entered meanwhile gives it back
        // first, and one the user went to on purpose ends the typing.
        if (focusRefusal(*front)) {
            // Waits for the focus again instead of giving up at the first loss; only when this
            // second try is refused does the typing end with an error.
            const auto again = co_await bringTargetForward(token);
            if (token.isCancelled())
                co_return std::expected<void, ComputerControlError>{};
            if (!again)
                co_return std::unexpected(again.error());
        }
        if (!m_input.postCharacter(character))
            co_return std::unexpected(ComputerControlError::cannotCreateKeyboardEvent());
        // The pause spaces the keys out and is also where a cancellation can interrupt the typing.
        if (!co_await m_clock.sleep(typingPause, token))
            co_return std::expected<void, ComputerControlError>{};
    }
    co_return std::expected<void, ComputerControlError>{};
}

// A rule matches when all its keys are among the parts, in any order and with others beside them:
// "ctrl shift alt l" still meets the rule for ctrl, alt and l.
std::optional<QString> ComputerControlService::blockedShortcutReason(const QStringList &parts)
{
    for (const ShortcutRule &rule : shortcutRules()) {
        if (std::all_of(rule.keys.begin(), rule.keys.end(), [&](const QString &k) { return parts.contains(k); }))
            return rule.reason;
    }
    return std::nullopt;
}

// Turns a written shortcut into one key with or without the command modifier. Both the deny rules
// and the lookup come before the target is brought forward, so a refused or unknown shortcut
// leaves the focus alone.
QCoro::Task<std::expected<void, ComputerControlError>> ComputerControlService::pressShortcut(QString shortcut,
                                                                                            CancelToken token)
{
    using Key = InputEvents::KeyCode;
    using Result = std::expected<void, ComputerControlError>;
    if (!co_await isAccessibilityTrusted(false))
        co_return Result(std::unexpect, ComputerControlError::accessibilityPermissionMissing());
    QString normalized = text::lowered(shortcut);
    // This desktop's names count as the short ones the rules use.
    normalized.replace(u"command"_s, u"cmd"_s)
        .replace(u"control"_s, u"ctrl"_s)
        .replace(u"option"_s, u"alt"_s)
        .replace(u"\u2318"_s, u"cmd"_s)
        .replace(u"+"_s, u" "_s)
        .replace(u"-"_s, u" "_s);
    // Example: "Control+Alt+Delete" is lowered and rewritten to "ctrl alt delete", which gives
    // three parts and meets a deny rule. Empty parts from doubled spaces are dropped.
    const QStringList parts = normalized.split(u' ', Qt::SkipEmptyParts);
    if (const auto reason = blockedShortcutReason(parts))
        co_return Result(std::unexpect, ComputerControlError::blockedAction(*reason));

    // The letters that can be combined with the command modifier. Another letter finds no entry
    // and, unless a named key is among the parts, ends as unsupported.
    static const std::array<ShortcutKey, 7> letters{{
        {u"a"_s, Key::a},
        {u"c"_s, Key::c},
        {u"l"_s, Key::l},
        {u"r"_s, Key::r},
        {u"s"_s, Key::s},
        {u"v"_s, Key::v},
        {u"w"_s, Key::w},
    }};
    std::optional<Key> key;
    bool command = false;
    // Ctrl is the command modifier here; the planner names it so, requests may still say cmd.
    if ((parts.contains(u"cmd"_s) || parts.contains(u"ctrl"_s)) && !parts.isEmpty()) {
        // The letter has to come last: "ctrl c" finds c, while "c ctrl" looks up "ctrl" and finds
        // nothing.
        const auto letter = std::find_if(letters.begin(), letters.end(),
                                         [&](const ShortcutKey &k) { return k.letter == parts.last(); });
        if (letter != letters.end()) {
            key = letter->code;
            command = true;
        }
    }
    // Reached without a key when no letter matched. The named keys may stand anywhere among the
    // parts, and the first match in this order is taken.
    if (!key) {
        if (parts.contains(u"return"_s) || parts.contains(u"enter"_s))
            key = Key::returnKey;
        else if (parts.contains(u"escape"_s) || parts.contains(u"esc"_s))
            key = Key::escape;
        else if (parts.contains(u"tab"_s))
            key = Key::tab;
        else
            co_return Result(std::unexpect, ComputerControlError::unsupportedShortcut(shortcut));
    }
    const auto front = co_await bringTargetForward(token);
    if (token.isCancelled())
        co_return Result();
    if (!front)
        co_return Result(std::unexpect, front.error());
    if (!m_input.postKey(*key, command))
        co_return Result(std::unexpect, ComputerControlError::cannotCreateKeyboardEvent());
    co_return Result();
}

// Turns the wheel over the target, either where the pointer already is or at a visible point of
// one of its windows. In the second case the pointer is moved there, given time to settle, and put
// back.
QCoro::Task<std::expected<void, ComputerControlError>> ComputerControlService::scroll(QString direction,
                                                                                     CancelToken token)
{
    using Result = std::expected<void, ComputerControlError>;
    if (!co_await isAccessibilityTrusted(false))
        co_return Result(std::unexpect, ComputerControlError::accessibilityPermissionMissing());
    const Passage passage(*this);
    const auto front = co_await bringTargetForward(token);
    if (token.isCancelled())
        co_return Result();
    if (!front)
        co_return Result(std::unexpect, front.error());
    // The wheel turns what is under the pointer: where that is not the target, the pointer
    // goes over the target's window for the wheel, as it goes to a click, and comes back.
    const auto pointer = m_input.pointerPosition();
    // An unknown pointer position counts as not being over the target, so a point in its window is
    // looked for instead.
    const bool atPointer = pointer && reach(*pointer, *front) == Reach::front;
    const std::optional<QPointF> at = atPointer ? pointer : wheelPoint(*front);
    if (!at) {
        const QString appName = front->localizedName.value_or(u"the app"_s);
        co_return Result(std::unexpect,
                         ComputerControlError::blockedAction(
                             appName + u"'s window is covered or out of sight, so the wheel would turn something "
                                       u"else. Bring "_s
                             + appName + u"'s window into view, then ask again."_s));
    }
    // A direction containing "up" scrolls by 6 lines and anything else by -6, so an empty or
    // unknown direction scrolls down.
    const int lines = text::lowered(direction).contains(u"up"_s) ? 6 : -6;
    if (atPointer) {
        if (!m_input.postScrollLines(lines))
            co_return Result(std::unexpect, ComputerControlError::cannotCreateKeyboardEvent());
        co_return Result();
    }
    if (!m_input.movePointer(*at))
        co_return Result(std::unexpect, ComputerControlError::cannotCreateKeyboardEvent());
    // The application takes the pointer's arrival before the wheel, and the wheel before the
    // pointer leaves: the server may hand a motion over ahead of button presses sent before it.
    bool turned = false;
    // The sleep reports false when it was cut short by cancellation. Then the wheel is not turned,
    // but control still reaches the step that puts the pointer back.
    if (co_await m_clock.sleep(pointerSettle, token)) {
        turned = m_input.postScrollLines(lines);
        // The result of this wait is not needed: finished or cancelled, the pointer has to go back
        // next.
        if (turned)
            co_await m_clock.sleep(pointerSettle, token);
    }
    // Runs after a failed wheel or a cancellation as well, so the user's pointer is not left over
    // the target. With no known starting position there is nowhere to return it to.
    if (pointer)
        m_input.movePointer(*pointer);
    // A wheel that was not turned because of cancellation is no error; one that could not be
    // posted is.
    if (!turned && !token.isCancelled())
        co_return Result(std::unexpect, ComputerControlError::cannotCreateKeyboardEvent());
    co_return Result();
}

// Finds a point where the wheel would reach the target, or nothing if no tested point of its
// windows is on top. Each window gets at most 25 tests, so a sliver that shows between the grid
// points is missed.
std::optional<QPointF> ComputerControlService::wheelPoint(const RunningApplication &front)
{
    const auto windows = m_windows.onScreenWindows();
    if (!windows)
        return std::nullopt;
    // Its windows front to back; in each the middle first, then a grid over the rest, so a
    // window partly covered is still reached where it shows.
    static constexpr std::array<qreal, 5> steps{0.5, 0.3, 0.7, 0.1, 0.9};
    for (const WindowInfo &window : *windows) {
        if (window.processId != front.processId || !window.frame || window.frame->isEmpty())
            continue;
        const QRectF frame = *window.frame;
        // The steps start at the middle, so the middle row is tried across its width first. For a
        // frame at x 100 with width 400 the columns are tested at 300, 220, 380, 140 and 460.
        for (qreal y : steps) {
            for (qreal x : steps) {
                const QPointF point(frame.x() + frame.width() * x, frame.y() + frame.height() * y);
                // The point may lie inside the frame and still belong to a window above it or be
                // off the screen, so each one is tested before it is used.
                if (reach(point, front) == Reach::front)
                    return point;
            }
        }
    }
    return std::nullopt;
}

} // namespace tavro
