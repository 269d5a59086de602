/*
 * Shows four permissions, each with a status dot, a detail text, a request button and a button
 * that opens its settings pane. Requests go to the model or its permission probe, and the answers
 * come back through bindings on the model's fields, not from the click handlers. Whether a pane
 * can be opened is no such field, so it is asked for separately at construction and on each check.
 * Rows are found by the numeric value of their pane, which ties the order of m_rows to that enum.
 */
#include "views/tabs/safety/PermissionDoctorCard.h"

#include "views/components/ElidingLabel.h"
#include "views/components/SettingsControls.h"
#include "views/components/StatusDot.h"
#include "views/components/StyledButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tavro {

using namespace Qt::Literals::StringLiterals;
using State = ReadinessItem::State;
using Pane = PermissionProbe::Pane;
using F = AppModel::Field;

namespace {
StyledButton *smallBorderless(const QString &text)
{
    auto *b = new StyledButton(text, {}, ButtonStyle::borderless);
    b->setTextStyle(TextStyle::caption);
    return b;
}

// The control status is plain text, so readiness is read from its beginning. The match is
// case-sensitive, and "Not Ready" does not count.
bool permissionStartsReady(const QString &status)
{
    return status.startsWith(u"Ready"_s);
}
} // namespace

// Both callbacks are called without a test, so they must not be empty: an empty std::function
// throws when called. The dot begins as a warning until setState is called.
PermissionActionRow::PermissionActionRow(const QString &title, const QString &requestTitle,
                                         std::function<void()> onRequest, std::function<void()> onOpen,
                                         QWidget *parent)
    : QWidget(parent)
    , m_dot(new StatusDot(color(State::warning)))
    , m_detail(styledText({}, TextStyle::caption2, ColorRole::secondary, 2))
    , m_request(smallBorderless(requestTitle))
    , m_open(smallBorderless(u"Open Settings"_s))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);
    layout->addWidget(m_dot, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(styledText(title, TextStyle::caption, ColorRole::primary, 0, QFont::DemiBold));
    texts->addWidget(m_detail);
    layout->addLayout(texts, 1);
    layout->addWidget(m_request, 0, Qt::AlignVCenter);
    layout->addWidget(m_open, 0, Qt::AlignVCenter);
    m_request->setObjectName(u"request"_s);
    m_open->setObjectName(u"openSettings"_s);
    // Each callback is moved into its connection's lambda and lives there. With this as the
    // context object, the connection ends when the row is destroyed.
    connect(m_request, &QAbstractButton::clicked, this, [onRequest = std::move(onRequest)] { onRequest(); });
    connect(m_open, &QAbstractButton::clicked, this, [onOpen = std::move(onOpen)] { onOpen(); });
}

void PermissionActionRow::setDetail(const QString &detail)
{
    m_detail->setText(detail);
}

void PermissionActionRow::setState(State state)
{
    m_state = state;
    m_dot->setColor(color(state));
}

void PermissionActionRow::setOpenEnabled(bool enabled)
{
    setEnabledIfChanged(m_open, enabled);
}

NamedColor PermissionActionRow::color(State state)
{
    switch (state) {
    case State::ready:
        return NamedColor::green;
    case State::warning:
        return NamedColor::orange;
    case State::actionNeeded:
        return NamedColor::red;
    }
    // Reached only by a value outside the cases above, which is shown like a warning.
    return NamedColor::orange;
}

void PermissionDoctorCard::requestAccessibility(AppModel &model)
{
    PermissionProbe &probe = model.permissionProbe();
    if (probe.canOpenSettings(Pane::accessibility))
        probe.openSettings(Pane::accessibility);
    // Runs even when the pane could not be opened, so a caller can read computerControlStatus
    // right after this call. It passes true where check passes false.
    model.refreshComputerControlStatus(true);
}

PermissionDoctorCard::PermissionDoctorCard(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_bind(&model, this)
    , m_restartNote(styledText(u"Accessibility is on. Apps that were already running may need a restart before "
                               u"Tavro can read them."_s,
                               TextStyle::caption2, NamedColor::orange))
{
    setObjectName(u"permissionDoctor"_s);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(styledText(u"Permission doctor"_s, TextStyle::headline), 1);
    auto *checkButton = new StyledButton(u"Check"_s, {}, ButtonStyle::bordered);
    checkButton->setObjectName(u"doctorCheck"_s);
    header->addWidget(checkButton);
    stack->addLayout(header);
    connect(checkButton, &QAbstractButton::clicked, this, &PermissionDoctorCard::check);

    // Makes a click handler for one pane. The pane is captured by value because the parameter is
    // gone by the time of the click, and the probe is fetched from the model at each click.
    auto open = [this](Pane pane) {
        return [this, pane] { m_model.permissionProbe().openSettings(pane); };
    };
    auto *microphone = new PermissionActionRow(
        u"Microphone"_s, u"Request Mic"_s, [this] { m_model.requestMicrophonePermission(); }, open(Pane::microphone));
    auto *speech = new PermissionActionRow(
        u"Speech"_s, u"Request Speech"_s, [this] { m_model.requestSpeechPermission(); },
        open(Pane::speechRecognition));
    auto *screen = new PermissionActionRow(
        u"Screen capture"_s, u"Request Screen"_s,
        [this] {
            // The request comes before the refresh, so that the refresh reads the status after it.
            // The log line is written whatever the outcome.
            m_model.permissionProbe().requestScreenCapture();
            m_model.refreshPrivacyPermissionStatus();
            m_model.appendLog(u"Screen capture checked."_s);
        },
        open(Pane::screenCapture));
    auto *accessibility = new PermissionActionRow(
        u"Accessibility"_s, u"Request Control"_s,
        [this] {
            // Set before the request, because the refresh inside it can change the control status
            // and run the binding below, which shows the note only when this flag is set.
            m_requestedControl = true;
            requestAccessibility(m_model);
            // Covers a status that was already ready: without a change the binding need not run,
            // and the note would stay hidden.
            setVisibleIfChanged(m_restartNote, permissionStartsReady(m_model.computerControlStatus()));
        },
        open(Pane::accessibility));
    // In the order of the panes.
    m_rows = {microphone, speech, screen, accessibility};
    // Matched to m_rows by index, so names[2] goes to the screen capture row. The loop runs to the
    // size of m_rows, so a further row needs a name here too.
    const QString names[] = {u"microphoneRow"_s, u"speechRow"_s, u"screenRecordingRow"_s, u"accessibilityRow"_s};
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->setObjectName(names[i]);
        stack->addWidget(m_rows[i]);
    }
    m_restartNote->setObjectName(u"restartNote"_s);
    // Stays hidden until control has been requested from this card; a ready status alone does not
    // bring it up.
    m_restartNote->hide();
    stack->addWidget(m_restartNote);

    m_bind.on({F::microphonePermissionDetail, F::microphonePermissionState}, [this, microphone] {
        microphone->setDetail(m_model.microphonePermissionDetail());
        microphone->setState(m_model.microphonePermissionState());
    });
    m_bind.on({F::speechPermissionDetail, F::speechPermissionState}, [this, speech] {
        speech->setDetail(m_model.speechPermissionDetail());
        speech->setState(m_model.speechPermissionState());
    });
    m_bind.on({F::screenRecordingPermissionDetail, F::screenRecordingPermissionState}, [this, screen] {
        screen->setDetail(m_model.screenRecordingPermissionDetail());
        screen->setState(m_model.screenRecordingPermissionState());
    });
    m_bind.on({F::computerControlStatus}, [this, accessibility] {
        const QString &status = m_model.computerControlStatus();
        accessibility->setDetail(status);
        // There is no separate state field for control, so this row is either ready or a warning
        // and does not turn red.
        accessibility->setState(permissionStartsReady(status) ? State::ready : State::warning);
        // Turning accessibility on reaches only applications started afterwards.
        setVisibleIfChanged(m_restartNote, m_requestedControl && permissionStartsReady(status));
    });
    // Indexes m_rows without a bounds check, so it has to come after the rows are stored.
    showOpenable();
}

PermissionActionRow *PermissionDoctorCard::row(Pane pane) const
{
    // A pane value outside the list gives nullptr, unlike the unchecked indexing in showOpenable.
    return m_rows.value(int(pane));
}

void PermissionDoctorCard::check()
{
    m_model.refreshPrivacyPermissionStatus();
    m_model.refreshComputerControlStatus(false);
    // The bindings bring refreshed details and states to the rows, but the settings buttons have
    // no binding and are updated here.
    showOpenable();
}

void PermissionDoctorCard::showOpenable()
{
    const PermissionProbe &probe = m_model.permissionProbe();
    // Only the settings buttons are switched; the request buttons stay enabled, even for a
    // permission already granted.
    for (Pane pane : {Pane::microphone, Pane::speechRecognition, Pane::screenCapture, Pane::accessibility})
        m_rows[int(pane)]->setOpenEnabled(probe.canOpenSettings(pane));
}

} // namespace tavro
