#pragma once

#include "models/ChatMessage.h"
#include "views/components/KeyedRows.h"
#include "views/mainwindow/PanelTab.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class QMimeData;
class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;

namespace tavro {

class AppModel;
class BrowserResultsPanel;
class ChatActions;
class ChatComposer;
class ConfirmationBar;
class MessageBubble;
class OnboardingCard;
class SetupCard;
class SkillStripView;
class TaskRunTimeline;
class Workspace;

// The chat tab: the transcript (one bubble per message, keyed by its id), then the
// composer. The whole view takes dropped files. Keeps no state beyond the drop highlight.
class ChatView final : public QWidget {
    Q_OBJECT
public:
    ChatView(AppModel &model, ChatActions &actions, Workspace &workspace, QWidget *parent = nullptr);
    ~ChatView() override;

    // The local regular files a drop names, in order; anything else (text, web
    // addresses, folders, missing files) is left out.
    static QList<QUrl> droppedFiles(const QMimeData &data);

    // A drop: each local regular file it names is added on its own. True when the drop
    // offered addresses or text at all, whatever they named.
    bool handleFileDrop(const QMimeData &data);

    MessageBubble *bubble(const QUuid &id) const;
    QList<QUuid> bubbleOrder() const;
    ChatComposer *composer() const { return m_composer; }
    OnboardingCard *onboardingCard() const { return m_onboarding; }
    SetupCard *setupCard() const { return m_setup; }
    SkillStripView *skillStrip() const { return m_skills; }
    TaskRunTimeline *runTimeline() const { return m_timeline; }
    BrowserResultsPanel *browserResults() const { return m_browserResults; }
    ConfirmationBar *confirmationBar() const { return m_confirmation; }
    QScrollArea *transcript() const { return m_scroll; }
    bool isDropTargeted() const { return m_dropTargeted; }
    // The message the transcript last scrolled to, and how many scrolls it started.
    std::optional<QUuid> lastScrollTarget() const { return m_lastScrollTarget; }
    int scrollCount() const { return m_scrollCount; }

Q_SIGNALS:
    // A card of the transcript asks for another tab.
    void tabRequested(tavro::PanelTab tab);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncMessages();
    void scrollToLastMessage();
    void setDropTargeted(bool targeted);

    AppModel &m_model;
    ChatActions &m_actions;
    Workspace &m_workspace;
    QScrollArea *m_scroll;
    QVBoxLayout *m_messages;
    OnboardingCard *m_onboarding;
    SetupCard *m_setup;
    SkillStripView *m_skills;
    TaskRunTimeline *m_timeline;
    BrowserResultsPanel *m_browserResults;
    ConfirmationBar *m_confirmation;
    ChatComposer *m_composer;
    QWidget *m_dropHighlight;
    QPointer<QPropertyAnimation> m_scrollAnimation;
    std::unique_ptr<KeyedRows<ChatMessage, QUuid, MessageBubble>> m_bubbles;
    qsizetype m_messageCount = 0;
    std::optional<QUuid> m_lastScrollTarget;
    int m_scrollCount = 0;
    bool m_dropTargeted = false;
};

} // namespace tavro
