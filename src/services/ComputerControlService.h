#pragma once

#include "core/CancelToken.h"
#include "core/Clock.h"
#include "core/QCoroCompat.h"
#include "models/AccessibilityElementSnapshot.h"
#include "models/AdvancedComputerUseReport.h"
#include "models/ComputerControlError.h"
#include "platform/Accessibility.h"
#include "platform/InputEvents.h"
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

    // Every acting operation first brings the front application's window forward; the
    // click and the scroll then go only where that window is the topmost one, and typing
    // and shortcuts only when it holds the keyboard focus.
    QCoro::Task<std::expected<void, ComputerControlError>> clickElement(int index, CancelToken token = {});
    // Types character by character with a short pause between them; stops, keeping what
    // was typed, as soon as the token is cancelled.
    QCoro::Task<std::expected<void, ComputerControlError>> typeTextIntoFocusedField(QString text,
                                                                                    CancelToken token = {});
    QCoro::Task<std::expected<void, ComputerControlError>> pressShortcut(QString shortcut, CancelToken token = {});
    QCoro::Task<std::expected<void, ComputerControlError>> scroll(QString direction, CancelToken token = {});

    // The pause between typed characters.
    static constexpr std::chrono::milliseconds typingPause{12};
    // How long one accessibility call may take: an application that lets one call run
    // longer is not asked again during that inspection.
    static constexpr std::chrono::milliseconds callTimeout{400};
    // How long the reads of one inspection may take together; a huge tree (a list exposing
    // every row) is read only this far.
    static constexpr std::chrono::milliseconds readBudget{2000};
    // How long the front application may take to come forward, and how often it is checked.
    static constexpr std::chrono::milliseconds activationTimeout{1000};
    static constexpr std::chrono::milliseconds activationPoll{10};

    // The frame text, "unknown frame" without a usable frame.
    static QString frameDescription(const AccessibilityElement::Attributes &attributes);

private:
    struct Collected {
        AccessibilityElementRef element;
        AccessibilityElementSnapshot snapshot;
    };
    struct Walk;
    QCoro::Task<void> collectElements(Walk &walk, AccessibilityElementRef element, int depth) const;
    // The front application, once its window has come forward (or the wait ran out).
    QCoro::Task<std::expected<RunningApplication, ComputerControlError>> bringFrontApplicationForward(CancelToken token);
    // Why keys must not be sent now: the keyboard focus is not on the front application.
    std::optional<ComputerControlError> focusRefusal(const RunningApplication &front);
    // Why a click or a wheel turn at the point would not reach the front application.
    enum class Reach { front, covered, notShown };
    Reach reach(QPointF point, const RunningApplication &front);
    static std::optional<QString> blockedTypedTextReason(const QString &text);
    static std::optional<QString> blockedShortcutReason(const QStringList &parts);

    Accessibility &m_accessibility;
    RunningApplications &m_applications;
    WindowList &m_windows;
    InputEvents &m_input;
    Clock &m_clock;
    OpenAddress m_openAddress;
    QMap<int, AccessibilityElementRef> m_indexedElements;
    qint64 m_indexedProcess = 0; // the application the index was read from
};

} // namespace tavro
