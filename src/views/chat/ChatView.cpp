#include "views/chat/ChatView.h"

#include "AppModel.h"
#include "platform/Workspace.h"
#include "views/components/AttachmentChip.h"
#include "views/chat/BrowserResultsPanel.h"
#include "views/chat/ChatViewActions.h"
#include "views/chat/Composer.h"
#include "views/chat/ConfirmationBar.h"
#include "views/chat/MessageBubble.h"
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
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {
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
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(10, 10, -10, -10), 14);
        p.fillPath(shape, ViewColor(ColorRole::accent).opacity(0.08).resolve(palette()));
        QPen pen(roleColor(ColorRole::accent, palette()), 2);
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

ChatView::ChatView(AppModel &model, ChatActions &actions, Workspace &workspace, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_actions(actions)
    , m_workspace(workspace)
    , m_scroll(new QScrollArea(this))
    , m_messages(new QVBoxLayout)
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
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(m_scroll);
    content->setObjectName(u"transcriptContent"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kTranscriptPadding, kTranscriptPadding, kTranscriptPadding, kTranscriptPadding);
    column->setSpacing(14);
    for (QWidget *panel : {static_cast<QWidget *>(m_onboarding), static_cast<QWidget *>(m_setup),
                           static_cast<QWidget *>(m_skills), static_cast<QWidget *>(m_timeline),
                           static_cast<QWidget *>(m_browserResults)})
        column->addWidget(panel);
    m_messages->setSpacing(12);
    column->addLayout(m_messages);
    column->addStretch(1);
    m_scroll->setWidget(content);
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
    bind.on({F::pendingConfirmation}, [this] {
        const std::optional<AgentTask> &task = m_model.pendingConfirmation();
        if (task)
            m_confirmation->setTask(*task);
        setVisibleIfChanged(m_confirmation, task.has_value());
    });

    m_bubbles = std::make_unique<KeyedRows<ChatMessage, QUuid, MessageBubble>>(
        m_messages, [](const ChatMessage &m) { return m.id; },
        [this, content](const ChatMessage &m) {
            auto *bubble = new MessageBubble(m, content);
            connect(bubble, &MessageBubble::revealRequested, this,
                    [this](const ChatAttachment &attachment) { revealAttachment(m_workspace, attachment); });
            return bubble;
        },
        [](MessageBubble *bubble, const ChatMessage &m) { bubble->setMessage(m); });

    // Command-Space here is Control-Space: dictate, or send what was heard.
    auto *dictate = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space), this);
    dictate->setContext(Qt::WidgetWithChildrenShortcut);
    connect(dictate, &QShortcut::activated, m_composer->dictateButton(), &QAbstractButton::click);

    connect(&model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::messages)
            syncMessages();
    });
    m_messageCount = model.messages().size();
    m_bubbles->sync(model.messages());
    if (m_messageCount > 0)
        scrollToLastMessage();
}

ChatView::~ChatView() = default;

void ChatView::syncMessages()
{
    const QList<ChatMessage> &messages = m_model.messages();
    m_bubbles->sync(messages);
    // A reply growing token by token keeps the count and the scroll position.
    if (messages.size() == m_messageCount)
        return;
    m_messageCount = messages.size();
    if (!messages.isEmpty())
        scrollToLastMessage();
}

void ChatView::scrollToLastMessage()
{
    const QList<ChatMessage> &messages = m_model.messages();
    if (messages.isEmpty())
        return;
    const QUuid id = messages.last().id;
    m_lastScrollTarget = id;
    ++m_scrollCount;
    // After the new bubble has been laid out.
    QTimer::singleShot(0, this, [this, id] {
        MessageBubble *bubble = m_bubbles->row(id);
        if (!bubble)
            return;
        if (QLayout *layout = m_scroll->widget()->layout())
            layout->activate();
        QScrollBar *bar = m_scroll->verticalScrollBar();
        const int bottom = bubble->mapTo(m_scroll->widget(), QPoint(0, bubble->height())).y() + kTranscriptPadding;
        const int target = std::clamp(bottom - m_scroll->viewport()->height(), bar->minimum(), bar->maximum());
        if (m_scrollAnimation)
            m_scrollAnimation->stop();
        auto *animation = new QPropertyAnimation(bar, "value", this);
        animation->setDuration(220);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(bar->value());
        animation->setEndValue(target);
        m_scrollAnimation = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

MessageBubble *ChatView::bubble(const QUuid &id) const { return m_bubbles->row(id); }

QList<QUuid> ChatView::bubbleOrder() const { return m_bubbles->keys(); }

QList<QUrl> ChatView::droppedFiles(const QMimeData &data)
{
    QList<QUrl> candidates = data.urls();
    if (candidates.isEmpty() && data.hasText()) {
        for (const QString &line : data.text().split(u'\n', Qt::SkipEmptyParts)) {
            const QString text = line.trimmed();
            const QUrl url = text.startsWith(u'/') ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::StrictMode);
            if (url.isValid())
                candidates.append(url);
        }
    }
    QList<QUrl> files;
    for (const QUrl &url : std::as_const(candidates)) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (info.exists() && info.isFile())
            files.append(url);
    }
    return files;
}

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

void ChatView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void ChatView::dropEvent(QDropEvent *event)
{
    setDropTargeted(false);
    if (handleFileDrop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool ChatView::handleFileDrop(const QMimeData &data)
{
    if (!offersFiles(data))
        return false;
    // One addition per file, each under the model's own de-duplication and cap.
    for (const QUrl &url : droppedFiles(data))
        m_actions.addAttachment(url);
    return true;
}

void ChatView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_dropHighlight->setGeometry(rect());
}

} // namespace tavro
