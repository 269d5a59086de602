/*
 * Builds the chat tab as a vertical stack: a scrolling transcript on top, then the confirmation
 * bar, then the composer. Model fields decide through bindings which cards show, while attachments
 * leave through the actions object. Dragged files take one path: the enter step checks what is
 * offered and lights the outline, and the drop clears it and passes the files on one by one.
 * Questions about bubbles and scrolling are handed to the transcript list, which the constructor
 * creates last of the main parts, so those calls need a fully built view.
 */
#include "views/chat/ChatView.h"

#include "AppModel.h"
#include "platform/Workspace.h"
#include "views/components/AttachmentChip.h"
#include "views/components/DroppedFiles.h"
#include "views/chat/BrowserResultsPanel.h"
#include "views/chat/ChatViewActions.h"
#include "views/chat/Composer.h"
#include "views/chat/ConfirmationBar.h"
#include "views/chat/MessageBubble.h"
#include "views/chat/TranscriptList.h"
#include "views/components/ModelBinder.h"
#include "views/chat/OnboardingCard.h"
#include "views/chat/SetupCard.h"
#include "views/chat/SkillStripView.h"
#include "views/components/TaskRunTimeline.h"
#include "views/components/Shapes.h"
#include "views/components/ViewColor.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {
// Used both as the column's margins and as an argument to the message list, so the two agree on
// the space beside the bubbles.
constexpr int kTranscriptPadding = 16;

// Addresses, or text that may name a file: what is in it is checked on the drop.
bool offersFiles(const QMimeData &data) { return data.hasUrls() || data.hasText(); }

// The dashed accent outline shown while files hover over the chat; clicks pass through.
class DropHighlight final : public QWidget {
public:
    explicit DropHighlight(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"dropHighlight"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Nothing is filled in behind the painting, so the chat stays visible through the tinted
        // shape.
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by 10 on each side: in a 400 by 300 view the outline runs from (10, 10) and
        // measures 380 by 280, which also keeps the 2 pixel pen clear of the widget's edge.
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(10, 10, -10, -10), 14);
        p.fillPath(shape, ViewColor(ColorRole::accent).opacity(0.08).resolve(palette()));
        QPen pen(roleColor(ColorRole::accent, palette()), 2);
        // Flat caps end a dash exactly at its length; square or round ones would add half the pen
        // width, 1 pixel, at both ends and narrow the 5 pixel gaps to 3.
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(10);
        // Qt counts dashes in pen widths.
        pen.setDashPattern({7.0 / 2, 5.0 / 2});
        pen.setDashOffset(0);
        p.strokePath(shape, pen);
    }
};

} // namespace

// The cards are created without a parent and get one when the column layout adds them, which makes
// the content widget their owner. The scroll area, confirmation bar, composer and highlight are
// children of the view from the start.
ChatView::ChatView(AppModel &model, ChatActions &actions, Workspace &workspace, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_actions(actions)
    , m_workspace(workspace)
    , m_scroll(new TranscriptScrollArea(this))
    , m_onboarding(new OnboardingCard(model))
    , m_setup(new SetupCard(model))
    , m_skills(new SkillStripView(model))
    , m_timeline(new TaskRunTimeline(model))
    , m_browserResults(new BrowserResultsPanel(model))
    , m_confirmation(new ConfirmationBar(model, this))
    , m_composer(new ChatComposer(model, actions, workspace, this))
    , m_dropHighlight(new DropHighlight(this))
{
    setObjectName(u"chatView"_s);
    setAcceptDrops(true);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_scroll->setObjectName(u"transcript"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new TranscriptContent(m_scroll);
    content->setObjectName(u"transcriptContent"_s);
    // It grows at the bottom as messages come: what is above stays painted.
    content->setAttribute(Qt::WA_StaticContents);
    // Opaque, in the window's own colour, so that a scroll moves what shows on the screen
    // and paints only what comes into view, not every bubble in sight.
    content->setAutoFillBackground(true);
    content->setBackgroundRole(QPalette::Window);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kTranscriptPadding, kTranscriptPadding, kTranscriptPadding, kTranscriptPadding);
    column->setSpacing(14);
    for (QWidget *panel : {static_cast<QWidget *>(m_onboarding), static_cast<QWidget *>(m_setup),
                           static_cast<QWidget *>(m_skills), static_cast<QWidget *>(m_timeline),
                           static_cast<QWidget *>(m_browserResults)})
        column->addWidget(panel);
    // Made after the content widget and the column, both of which it needs in place; until this
    // line the list pointer is null.
    m_list = new TranscriptList(model, m_scroll, kTranscriptPadding, content);
    connect(m_list, &TranscriptList::revealRequested, this,
            [this](const ChatAttachment &attachment) { revealAttachment(m_workspace, attachment); });
    column->addWidget(m_list);
    // Takes the spare height when the transcript is short, so the cards and messages stay at the
    // top instead of spreading out.
    column->addStretch(1);
    m_scroll->setContent(content);
    // The stretch factor gives the transcript the height left over by the confirmation bar and the
    // composer.
    stack->addWidget(m_scroll, 1);
    stack->addWidget(m_confirmation);
    stack->addWidget(m_composer);

    connect(m_onboarding, &OnboardingCard::tabRequested, this, &ChatView::tabRequested);
    connect(m_setup, &SetupCard::tabRequested, this, &ChatView::tabRequested);
    // Shown by their bindings only while their conditions hold.
    for (QWidget *conditional : {static_cast<QWidget *>(m_onboarding), static_cast<QWidget *>(m_setup),
                                 static_cast<QWidget *>(m_confirmation)})
        conditional->hide();
    using F = AppModel::Field;
    ModelBinder<AppModel> bind(&model, this);
    bind.visible(m_onboarding, {F::hasCompletedOnboarding}, [this] { return !m_model.hasCompletedOnboarding(); });
    // The fields the setup check reads.
    bind.visible(m_setup, {F::apiKeyStatus, F::providerConfig, F::providerTestStatus},
                 [this] { return m_model.setupNeedsAttention(); });
    // The task is handed over before the bar is shown, so the bar does not appear with the
    // previous one. When the confirmation ends the bar is just hidden and is given no empty task.
    bind.on({F::pendingConfirmation}, [this] {
        const std::optional<AgentTask> &task = m_model.pendingConfirmation();
        if (task)
            m_confirmation->setTask(*task);
        setVisibleIfChanged(m_confirmation, task.has_value());
    });

    // Command-Space here is Control-Space: dictate, or send what was heard.
    auto *dictate = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space), this);
    // Works while the focus is in this view or in one of its children, the composer's field
    // included, but not elsewhere in the window.
    dictate->setContext(Qt::WidgetWithChildrenShortcut);
    // Goes through the button's own click, so the shortcut and the mouse share one decision
    // between starting to listen and sending.
    connect(dictate, &QShortcut::activated, m_composer->dictateButton(), &QAbstractButton::click);
}

ChatView::~ChatView() = default;

MessageBubble *ChatView::bubble(const QUuid &id) const { return m_list->bubble(id); }

QList<QUuid> ChatView::bubbleOrder() const { return m_list->order(); }

void ChatView::scrollToMessage(const QUuid &id) { m_list->scrollToMessage(id); }

std::optional<QUuid> ChatView::lastScrollTarget() const { return m_list->lastScrollTarget(); }

int ChatView::scrollCount() const { return m_list->scrollCount(); }

// Repeated calls with the same value return early. The outline takes the view's current size
// before it shows, and is raised because the transcript and the composer are its siblings and
// could otherwise cover it.
void ChatView::setDropTargeted(bool targeted)
{
    if (targeted == m_dropTargeted)
        return;
    m_dropTargeted = targeted;
    m_dropHighlight->setGeometry(rect());
    m_dropHighlight->setVisible(targeted);
    if (targeted)
        m_dropHighlight->raise();
}

// Accepting here is what makes Qt go on to deliver the move and drop events; an ignored drag
// leaves the outline off.
void ChatView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!offersFiles(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void ChatView::dragMoveEvent(QDragMoveEvent *event)
{
    if (offersFiles(*event->mimeData()))
        event->acceptProposedAction();
}

// The drag left without dropping, so the outline goes and no file is added.
void ChatView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void ChatView::dropEvent(QDropEvent *event)
{
    // Cleared first because Qt sends no leave event after a drop; without this the outline would
    // stay on, even over a drop that is refused.
    setDropTargeted(false);
    if (handleFileDrop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Stops before looking for files when the data has neither addresses nor text. Otherwise three
// dropped files become three separate calls to the actions object, and a drop that yields no file
// still returns true.
bool ChatView::handleFileDrop(const QMimeData &data)
{
    if (!offersFiles(data))
        return false;
    // One addition per file, each under the model's own de-duplication and cap.
    for (const QUrl &url : droppedFiles(data))
        m_actions.addAttachment(url);
    return true;
}

// The outline belongs to no layout, so its size has to be kept equal to the view's by hand, also
// when the view is resized in the middle of a drag.
void ChatView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_dropHighlight->setGeometry(rect());
}

} // namespace tavro
