/*
 * Builds the chat bar and keeps it in step with the application model. The constructor creates the
 * widgets and wires the controls to model calls; the model's change signal, filtered by field,
 * leads back to refresh(), which takes a fresh snapshot and pushes it into the widgets. The bubble
 * and the tray come and go through transitions, so the size and the painted region go by what is
 * still visible, not by what the model holds now. The view's own painting is the command bar's
 * shadow and the outline shown during a drag.
 */
#include "views/chatbar/AssistantPreviewView.h"

#include "AppModel.h"
#include "views/chatbar/ChatBarAttachmentTray.h"
#include "views/components/ViewColor.h"
#include "views/chatbar/ChatBarIconButton.h"
#include "views/components/ChatBarInputField.h"
#include "views/chatbar/ChatBarMessageBubble.h"
#include "views/chatbar/ChatBarPresenter.h"
#include "views/chatbar/ChatBarPulseIcon.h"
#include "views/chatbar/ChatBarTransition.h"
#include "windows/ChatBarLayout.h"
#include "views/components/DroppedFiles.h"
#include "views/components/FocusOrder.h"
#include "views/chatbar/ChatBarAttachmentChip.h"
#include "views/components/Shadows.h"
#include "views/components/Shapes.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tavro {

namespace {

constexpr qreal capsuleOutline = 1;
constexpr int statusIconSize = 32;
constexpr int dotSize = 9;

// The capsule behind the command bar; its shadow is the view's to paint, below it.
class CommandBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(namedColor(NamedColor::black, 0.10), capsuleOutline));
        painter.setBrush(namedColor(NamedColor::white, 0.96));
        // Half of the one-unit pen falls outside the path, so the path is inset by 0.5: on a bar
        // 470 wide it runs from 0.5 to 469.5 and the outline ends exactly at the widget's edges.
        painter.drawPath(capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
    }
};

// The status dot over the status icon's bottom-right corner, ringed in white.
class BarStatusDot final : public QWidget {
public:
    explicit BarStatusDot(QWidget *parent)
        : QWidget(parent)
    {
        // The extra 3 leave 1.5 on each side of the dot. The 1.5 pen straddles the circle's edge,
        // so the ring reaches 0.75 beyond it and stays within the 12 by 12 widget.
        setFixedSize(dotSize + 3, dotSize + 3);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColor(const QColor &color)
    {
        // refresh() sets the colour on every change it handles; an equal one costs no repaint.
        if (color == m_color)
            return;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(1.5, 1.5, dotSize, dotSize));
    }

private:
    QColor m_color;
};

QColor tint(NamedColor name, qreal opacity = 1) { return namedColor(name, opacity); }

} // namespace

// Order matters here: widgets first, then connections, then refresh(), which writes to the bubble,
// the tray, both transitions and the bar's controls and so needs them all to exist. The model is
// kept by reference and must outlive the view. The callback may be empty.
AssistantPreviewView::AssistantPreviewView(AppModel &model, Workspace &workspace, Clock &clock,
                                           std::function<void()> openFullChat, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_openFullChat(std::move(openFullChat))
{
    setAcceptDrops(true);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spacing);
    // The panel's height is a fixed allowance: spare room goes above the bubble, so the
    // parts stay together over the command bar.
    column->addStretch(1);

    m_bubble = new TavroMessageBubble(clock, this);
    column->addWidget(m_bubble, 0, Qt::AlignHCenter);
    m_tray = new MiniAttachmentTray(workspace, this);
    column->addWidget(m_tray, 0, Qt::AlignHCenter);
    m_bubbleTransition = new FadeMoveTransition(clock, m_bubble);
    m_trayTransition = new FadeMoveTransition(clock, m_tray);
    // Both transitions report through the one signal, because either part's coming or going can
    // change panelSize().
    for (FadeMoveTransition *transition : {m_bubbleTransition, m_trayTransition})
        connect(transition, &FadeMoveTransition::finished, this, &AssistantPreviewView::transitionFinished);

    m_commandBar = new CommandBar(this);
    m_commandBar->setFixedSize(commandBarSize);
    column->addWidget(m_commandBar, 0, Qt::AlignHCenter);
    auto *row = new QHBoxLayout(m_commandBar);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);

    // The icon's glow spills beyond its 32 points; the row places the 32-point icon.
    m_statusIcon = new TavroPulseIcon(statusIconSize, m_commandBar);
    m_statusIcon->setAccessibleName(chatbar::statusLabel);
    auto *iconBox = new QWidget(m_commandBar);
    iconBox->setFixedSize(statusIconSize, statusIconSize);
    m_statusIcon->setParent(iconBox);
    // setParent() puts a widget at (0, 0) of its new parent, so this move has to come after it.
    // The negative offset brings the icon's own origin, inside the glow margin, onto the box's
    // corner.
    m_statusIcon->move(-TavroPulseIcon::glowMargin, -TavroPulseIcon::glowMargin);
    m_statusDot = new BarStatusDot(iconBox);
    m_statusDot->move(statusIconSize - dotSize + 1 - 1, statusIconSize - dotSize + 1 - 1);
    iconBox->setAccessibleName(chatbar::statusLabel);
    row->addWidget(iconBox);

    m_attach = new MiniBarIconButton(QStringLiteral("plus"), false, tint(NamedColor::black, 0.74), chatbar::attachHelp,
                                     m_commandBar);
    row->addWidget(m_attach);
    m_input = new ChatBarInputField(m_commandBar);
    // The text field alone has a stretch factor, so it takes the width the other controls leave.
    row->addWidget(m_input, 1);
    // Icon and empty help text are placeholders here and for Live Talk below; refresh() sets both
    // from the state before the constructor returns.
    m_primary = new MiniBarIconButton(QStringLiteral("mic.fill"), false, tint(NamedColor::blue), QString(),
                                      m_commandBar);
    row->addWidget(m_primary);
    m_liveTalk = new MiniBarIconButton(QStringLiteral("waveform"), false, tint(NamedColor::blue), QString(),
                                       m_commandBar);
    row->addWidget(m_liveTalk);
    m_open = new MiniBarIconButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), false,
                                   tint(NamedColor::black, 0.74), chatbar::openFullChatHelp, m_commandBar);
    row->addWidget(m_open);
    m_stop = new MiniBarIconButton(QStringLiteral("stop.fill"), true, tint(NamedColor::red),
                                   chatbar::emergencyStopHelp, m_commandBar);
    row->addWidget(m_stop);

    connect(m_bubble, &TavroMessageBubble::cancelPressed, this, [this] { m_model.cancelPendingTask(); });
    connect(m_bubble, &TavroMessageBubble::confirmPressed, this, [this] { m_model.confirmPendingTask(); });
    connect(m_bubble, &TavroMessageBubble::stopPressed, this, [this] { m_model.stopAll(); });
    connect(m_tray, &MiniAttachmentTray::removeRequested, this,
            [this](const QUuid &id) { m_model.removePendingAttachment(id); });
    // Nothing waits on the returned job. The view learns of new files when the model reports a
    // change of pendingAttachments.
    connect(m_attach, &QAbstractButton::clicked, this, [this] { [[maybe_unused]] auto job = m_model.chooseAttachments(); });
    // Typing goes to the model and comes back: refresh() writes typedMessage into the field, so a
    // text the model changes by itself arrives by the same way.
    connect(m_input, &ChatBarInputField::textEdited, this, [this](const QString &text) { m_model.setTypedMessage(text); });
    connect(m_input, &ChatBarInputField::submitted, this, [this] { m_model.sendTypedMessage(); });
    // The rule is read again at the press, never from what the button last showed.
    connect(m_primary, &QAbstractButton::clicked, this, [this] {
        switch (chatbar::primaryAction(stateOf(m_model))) {
        case chatbar::PrimaryAction::sendTypedMessage:
            m_model.sendTypedMessage();
            break;
        case chatbar::PrimaryAction::stopListeningAndSend:
            m_model.stopListeningAndSend();
            break;
        case chatbar::PrimaryAction::toggleDictation:
            m_model.toggleDictation();
            break;
        }
    });
    connect(m_liveTalk, &QAbstractButton::clicked, this, [this] {
        // The action comes from the same function that gives refresh() the button's icon and help,
        // asked again with the present mode, so look and effect follow one rule.
        if (chatbar::liveTalkButton(m_model.isConversationMode()).action ==
            chatbar::LiveTalkButton::Action::stopConversationMode)
            m_model.stopConversationMode();
        else
            m_model.startConversationMode();
    });
    connect(m_open, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, hence the check.
        if (m_openFullChat)
            m_openFullChat();
    });
    connect(m_stop, &QAbstractButton::clicked, this, [this] { m_model.stopAll(); });

    // A refresh copies the message, attachment and step lists into a snapshot and updates every
    // part, so changes of fields the bar doesn't read are dropped first.
    connect(&m_model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (readsField(field))
            refresh();
    });
    // The signal tells of later changes only; this call shows the state the model already has.
    refresh();
}

// Must be kept in step with stateOf(): a field read there but not listed here would leave the bar
// showing an old value until some listed field changed. A field added to the model counts as
// unread until it gets a case.
bool AssistantPreviewView::readsField(AppModel::Field field)
{
    using F = AppModel::Field;
    switch (field) {
    case F::status:
    case F::typedMessage:
    case F::pendingAttachments:
    case F::pendingConfirmation:
    case F::isListening:
    case F::isSpeaking:
    case F::isConversationMode:
    case F::voiceHint:
    case F::currentActivity:
    case F::messages:
    case F::browserCandidates:
    case F::taskRunSteps:
    case F::hasCompletedOnboarding:
    // Inputs of the set-up check.
    case F::apiKeyStatus:
    case F::providerConfig:
    case F::providerTestStatus:
        return true;
    default:
        return false;
    }
}


// Gathers the model's values into one plain struct, so that the chatbar rules called in a refresh
// all judge the same moment. The primary button's handler takes a snapshot of its own.
ChatBarState AssistantPreviewView::stateOf(const AppModel &model)
{
    ChatBarState s;
    s.status = model.status();
    s.typedMessage = model.typedMessage();
    s.pendingAttachments = model.pendingAttachments();
    s.pendingConfirmation = model.pendingConfirmation();
    s.isListening = model.isListening();
    s.isSpeaking = model.isSpeaking();
    s.isConversationMode = model.isConversationMode();
    s.voiceHint = model.voiceHint();
    s.currentActivity = model.currentActivity();
    s.messages = model.messages();
    s.browserCandidates = model.browserCandidates();
    s.taskRunSteps = model.taskRunSteps();
    s.hasCompletedOnboarding = model.hasCompletedOnboarding();
    // This one is worked out by the model from other fields, so readsField() has to list those
    // inputs; no single field stands for it.
    s.setupNeedsAttention = model.setupNeedsAttention();
    return s;
}

// Runs in the constructor and after each relevant model change. It sets everything without asking
// which field changed, so the setters are often given the value they already have, and enter() or
// leave() can be called repeatedly in the same state.
void AssistantPreviewView::refresh()
{
    const ChatBarState state = stateOf(m_model);
    // A part on its way out keeps what it showed.
    if (chatbar::shouldShowPreview(state)) {
        // The content is set before enter(), so the bubble comes in already showing the right
        // text.
        m_bubble->setText(chatbar::previewText(state));
        m_bubble->setStatus(state.status);
        m_bubble->setShowsTyping(chatbar::showsTypingIndicator(state));
        // Stored only while the bubble is wanted. When a confirmation is answered and the bubble
        // leaves, the flag stays true, and panelSize() goes on allowing for the buttons that are
        // still on view.
        m_bubbleHasConfirmation = state.pendingConfirmation.has_value();
        m_bubble->setHasConfirmation(m_bubbleHasConfirmation);
        m_bubbleTransition->enter();
    } else {
        m_bubbleTransition->leave();
    }
    if (!state.pendingAttachments.isEmpty()) {
        // An empty list is never passed on: once the last attachment is gone, the tray leaves with
        // its last chip still in it.
        m_tray->setAttachments(state.pendingAttachments);
        m_trayTransition->enter();
    } else {
        m_trayTransition->leave();
    }

    m_statusIcon->setStatus(state.status);
    // The header knows the dot only as a QWidget, since its class is local to this file. The cast
    // holds because the constructor assigns nothing but a BarStatusDot.
    static_cast<BarStatusDot *>(m_statusDot)->setColor(namedColor(chatbar::statusColor(state.status)));
    m_input->setText(state.typedMessage);
    m_primary->set(chatbar::primaryActionIcon(state), chatbar::primaryActionIsActive(state), tint(NamedColor::blue),
                   chatbar::primaryActionHelp(state));
    const chatbar::LiveTalkButton live = chatbar::liveTalkButton(state.isConversationMode);
    m_liveTalk->set(live.systemImage, live.isActive, namedColor(live.tint), live.help);
}

QSizeF AssistantPreviewView::panelSize() const
{
    // isVisibleTo(this) tells whether a part would show if the view did, so the size is right even
    // before the panel opens, when isVisible() would be false for both parts.
    const qreal allowance = chatbar::panelHeight(m_bubble->isVisibleTo(this), m_bubbleHasConfirmation,
                                                 m_tray->isVisibleTo(this));
    // The allowance holds the parts at the sizes the bar is drawn for; larger text would
    // push the command bar out of the window, so the window grows with it instead.
    const qreal needed = layout()->minimumSize().height();
    // The larger height wins: an allowance of 200 with a layout that needs 230 gives 230. The
    // width doesn't depend on the content.
    return {chatbar::panelWidth, std::max(allowance, needed)};
}

void AssistantPreviewView::focusInput()
{
    m_input->setFocus(Qt::OtherFocusReason);
}

// Unites the bar's capsule, the bubble's outline and the chips on view, each first brought into
// the view's coordinates.
QRegion AssistantPreviewView::paintedRegion() const
{
    QPainterPath painted = capsule(QRectF(m_commandBar->geometry()));
    if (m_bubble->isVisibleTo(this))
        painted.addPath(m_bubble->outline().translated(m_bubble->pos()));
    if (m_tray->isVisibleTo(this)) {
        // Only the chips the strip's viewport shows.
        const QRectF viewport(m_tray->viewport()->mapTo(this, QPoint(0, 0)), m_tray->viewport()->size());
        QPainterPath chips;
        // mapTo() goes through the tray's scrolled row, so each frame is where the chip stands at
        // the present scroll position.
        for (const MiniAttachmentChip *chip : m_tray->chips()) {
            const QRectF frame(chip->mapTo(this, QPoint(0, 0)), chip->size());
            chips.addPath(continuousRoundedRect(frame, 12));
        }
        QPainterPath shown;
        shown.addRect(viewport);
        // A chip scrolled partly out adds only its visible part: with a viewport from 0 to 100, a
        // chip from 80 to 130 counts from 80 to 100.
        painted.addPath(chips.intersected(shown));
    }
    // QRegion fills a polygon by the odd-even rule, under which overlapping shapes would cancel
    // out; simplified() merges them first. toPolygon() then rounds the points to whole units.
    return QRegion(painted.simplified().toFillPolygon().toPolygon());
}

// The image is the bar plus 14 on every side, 498 by 82 before the pixel ratio. The downward
// offset isn't part of it; paintEvent() adds that when it places the image.
QImage AssistantPreviewView::commandBarShadow(qreal devicePixelRatio)
{
    // Black at 16 %, blurred 14, cast 7 down; the image holds the blur's whole reach.
    QImage shape = shadows::clearImage(QSizeF(commandBarSize) + QSizeF(2 * shadowBlur, 2 * shadowBlur), devicePixelRatio);
    QPainter painter(&shape);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPath(capsule(QRectF(QPointF(shadowBlur, shadowBlur), QSizeF(commandBarSize))));
    // Drawing must be finished before the image is read for the blur.
    painter.end();
    return shadows::shadowOf(shape, namedColor(NamedColor::black, 0.16), shadowBlur);
}

// A parent paints before its children, so both the shadow and the drop outline lie beneath the
// bar, the bubble and the chips.
void AssistantPreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ratio = devicePixelRatioF();
    // The shadow is kept between paints and made again only for another pixel ratio, as when the
    // window moves to a screen with a different scale.
    if (m_shadow.isNull() || m_shadow.devicePixelRatio() != ratio)
        m_shadow = commandBarShadow(ratio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The capsule sits 14 inside the image, so the image starts 14 up and left of the bar, then 7
    // lower: for a bar at (10, 100) it is drawn at (-4, 93), which puts the shadow's capsule at
    // (10, 107).
    painter.drawImage(QPointF(m_commandBar->pos()) + QPointF(-shadowBlur, -shadowBlur + shadowOffset), m_shadow);
    if (!m_dropTargeted)
        return;
    const QColor accent = palette().color(QPalette::Highlight);
    QColor fill = accent;
    fill.setAlphaF(0.08);
    QPen dashed(accent, 2);
    // Qt counts dashes in pen widths, so with a pen of 2 the values 3.5 and 2.5 give a pattern of
    // 7 and 5 units.
    dashed.setDashPattern({7.0 / 2, 5.0 / 2});
    painter.setPen(dashed);
    painter.setBrush(fill);
    // Inset by half the pen's width, so the outline isn't cut at the view's edge.
    painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 20));
}

void AssistantPreviewView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    focusInput();
}

bool AssistantPreviewView::focusNextPrevChild(bool next) { return focusNextInLayoutOrder(this, next); }

void AssistantPreviewView::dragEnterEvent(QDragEnterEvent *event)
{
    // Leaving the event unaccepted means no drop follows. Any URL is enough to light the outline;
    // the stricter test waits for dropEvent(), which may still refuse.
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    setDropTargeted(true);
}

void AssistantPreviewView::dragLeaveEvent(QDragLeaveEvent *) { setDropTargeted(false); }

void AssistantPreviewView::dropEvent(QDropEvent *event)
{
    // No leave event follows a drop, so the outline is cleared here, before the refusal below can
    // return.
    setDropTargeted(false);
    // The main window's chat takes drops by the same rule.
    const QList<QUrl> files = droppedFiles(*event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // One call per file, as the model de-duplicates and limits each.
    for (const QUrl &file : files) {
        [[maybe_unused]] auto job = m_model.addAttachments({file});
    }
}

void AssistantPreviewView::setDropTargeted(bool targeted)
{
    if (targeted == m_dropTargeted)
        return;
    m_dropTargeted = targeted;
    update();
}

} // namespace tavro
