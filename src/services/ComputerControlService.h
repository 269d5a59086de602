#pragma once

#include "core/CancelToken.h"
#include "core/Clock.h"
#include "core/QCoroCompat.h"
#include "models/AccessibilityElementSnapshot.h"
#include "models/AdvancedComputerUseReport.h"
#include "models/ComputerControlError.h"
#include "platform/Accessibility.h"
#include "platform/InputEvents.h"
#include "platform/OwnWindows.h"
#include "platform/RunningApplications.h"
#include "platform/WindowList.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

namespace tavro {

// Reads and drives the interfaces of other applications: the numbered inspection of the
// front application, the application and window lists, the readiness report, focusing
// an application, and the confirmed click, typing, shortcut and scroll with their deny
// rules. Lives for the whole run on the main thread; accessibility reads are awaited, so
// the thread keeps serving events while an application answers.
class ComputerControlService {
public:
    using OpenAddress = std::function<void(const QUrl &)>;

    ComputerControlService(Accessibility &accessibility, RunningApplications &applications, WindowList &windows,
                           InputEvents &input, Clock &clock, OpenAddress openAddress = {});

    QCoro::Task<bool> isAccessibilityTrusted(bool prompt);
    QCoro::Task<std::expected<QList<AccessibilityElementSnapshot>, ComputerControlError>>
    inspectVisibleElements(int limit, CancelToken token = {});
    QStringList runningApplicationNames(int limit);
    QStringList visibleWindowSummaries(int limit);
    QCoro::Task<AdvancedComputerUseReport> advancedReport();
    std::expected<void, ComputerControlError> focusApplication(const QString &name);
    void openAccessibilitySettings();
    // Waits, at most `within`, for the target (the held one, else the application in front)
    // to show on the accessibility bus: a toolkit that joins the bus only once it is turned on
    // does so a moment later. False when it did not show in time or the wait was cancelled.
    QCoro::Task<bool> waitForTargetOnBus(std::chrono::milliseconds within, CancelToken token = {});

    // Fixes the application that inspections and input go to until the next request: the
    // one the user was in when the request was made. Focus that later moves by itself
    // (Tavro's own windows hiding or shrinking, the pointer under focus-follows-mouse)
    // does not change it. Without a held target they go to the application in front.
    void holdTarget();
    // Holds the given application instead: a queued request's, the one the user was in
    // when they queued it. What they did elsewhere since their last turn at Tavro still counts.
    void holdTarget(const RunningApplication &application);
    // The held target, when one is held.
    const std::optional<RunningApplication> &heldTarget() const { return m_target; }
    // The held target's name, when one is held.
    std::optional<QString> targetName() const;
    // The user turned to Tavro (opened or closed one of its windows): keys they pressed
    // elsewhere before, such as the modifiers of the shortcut landing in the window under the
    // pointer, are not their going on there after asking.
    void noteUserTurn();
    // Gives the keyboard back to the held target once one of Tavro's windows that had it has
    // hidden, rather than to whatever window takes it then (the one under the pointer, under
    // focus-follows-mouse), and waits until the target holds it. What another window got
    // meanwhile is Tavro's doing, not the user's. Leaves the keyboard where the user went on
    // purpose.
    QCoro::Task<void> giveFocusToTarget(CancelToken token = {});
    // The windows of this program, which let input through while an action posts it.
    void setOwnWindows(OwnWindows *windows) { m_ownWindows = windows; }

    // Every acting operation first brings the target's window forward; nothing is posted
    // until that window has the keyboard focus. The click and the scroll let Tavro's own
    // windows pass input meanwhile and then go only where the target's window is the topmost
    // one taking input there; when the user has gone to another application on purpose (a
    // click or a key there) since their last turn at Tavro (the request, or a later open or
    // close of one of its windows), nothing is posted at all.
    QCoro::Task<std::expected<void, ComputerControlError>> clickElement(int index, CancelToken token = {});
    // Types character by character with a short pause between them; stops, keeping what
    // was typed, as soon as the token is cancelled.
    QCoro::Task<std::expected<void, ComputerControlError>> typeTextIntoFocusedField(QString text,
                                                                                    CancelToken token = {});
    QCoro::Task<std::expected<void, ComputerControlError>> pressShortcut(QString shortcut, CancelToken token = {});
    QCoro::Task<std::expected<void, ComputerControlError>> scroll(QString direction, CancelToken token = {});

    // The pause between typed characters.
    static constexpr std::chrono::milliseconds typingPause{12};
    // How long the pointer, taken over the application for the wheel, rests there before
    // and after the wheel turns.
    static constexpr std::chrono::milliseconds pointerSettle{150};
    // How long one accessibility call may take: an application that lets one call run
    // longer is not asked again during that inspection.
    static constexpr std::chrono::milliseconds callTimeout{400};
    // How long the reads of one inspection may take together; a huge tree (a list exposing
    // every row) is read only this far.
    static constexpr std::chrono::milliseconds readBudget{2000};
    // How long the target may take to come forward, how often it is checked, and how often
    // it is asked again while something else (a window the pointer entered) takes the focus.
    static constexpr std::chrono::milliseconds activationTimeout{1500};
    static constexpr std::chrono::milliseconds activationPoll{10};
    static constexpr std::chrono::milliseconds activationRetry{200};
    // How often the bus is asked whether the target has joined it.
    static constexpr std::chrono::milliseconds busJoinPoll{100};

    // What helps after the error, for the chat: empty when the message says it itself (the
    // refusals of the acting operations do), else `fallback` (noFrontmostApplication has
    // its own).
    static QString advice(const ComputerControlError &error, const QString &fallback);

    // The frame text, "unknown frame" without a usable frame.
    static QString frameDescription(const AccessibilityElement::Attributes &attributes);

private:
    struct Collected {
        AccessibilityElementRef element;
        AccessibilityElementSnapshot snapshot;
    };
    struct Walk;
    QCoro::Task<void> collectElements(Walk &walk, AccessibilityElementRef element, int depth) const;
    // The held target when it still runs, else the application in front.
    std::expected<RunningApplication, ComputerControlError> target();
    // The target, once its window has come forward and holds the keyboard focus.
    QCoro::Task<std::expected<RunningApplication, ComputerControlError>> bringTargetForward(CancelToken token);
    // Asks the desktop for `app` until its window holds the keyboard; gives why not (the user
    // went on elsewhere, or it never took the keyboard). Nothing once cancelled.
    QCoro::Task<std::optional<ComputerControlError>> untilHoldsFocus(RunningApplication app, CancelToken token);
    // Why keys must not be sent now: the keyboard focus is not on the target.
    std::optional<ComputerControlError> focusRefusal(const RunningApplication &target);
    // The refusal when the user has worked in `other` since their last turn at Tavro.
    std::optional<ComputerControlError> wentElsewhere(const RunningApplication &other,
                                                      const RunningApplication &target);
    class Passage;
    // Why a click or a wheel turn at the point would not reach the front application.
    enum class Reach { front, covered, notShown };
    // `topmost` receives the window the point reaches.
    Reach reach(QPointF point, const RunningApplication &front, std::optional<WindowInfo> *topmost = nullptr);
    // A point of the front application's windows where the wheel reaches it; none when
    // every window of it is covered there or out of sight.
    std::optional<QPointF> wheelPoint(const RunningApplication &front);
    static std::optional<QString> blockedTypedTextReason(const QString &text);
    static bool isDenyReason(const QString &reason);
    static std::optional<QString> blockedShortcutReason(const QStringList &parts);

    Accessibility &m_accessibility;
    RunningApplications &m_applications;
    WindowList &m_windows;
    InputEvents &m_input;
    Clock &m_clock;
    OpenAddress m_openAddress;
    OwnWindows *m_ownWindows = nullptr;
    int m_passing = 0; // acting operations under way
    std::optional<RunningApplication> m_target;
    // The desktop's clock at the user's last turn at Tavro: the request, or a later open or
    // close of one of its windows. Their keys and clicks elsewhere count from then.
    std::optional<quint32> m_targetSince;
    QMap<int, AccessibilityElementRef> m_indexedElements;
    qint64 m_indexedProcess = 0; // the application the index was read from
    QString m_indexedName;
};

} // namespace tavro
