#pragma once

#include "models/ChatMessage.h"
#include "views/chat/TranscriptScrollArea.h"
#include "views/mainwindow/PanelTab.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QMimeData;

namespace tavro {

class AppModel;
class BrowserResultsPanel;
class ChatActions;
class ChatComposer;
class ConfirmationBar;
class MessageBubble;
class TranscriptList;
class OnboardingCard;
class SetupCard;
class SkillStripView;
class TaskRunTimeline;
class Workspace;

// The chat tab: the transcript (a bubble per message, keyed by its id, built near the
// visible part), then the composer. The whole view takes dropped files. Keeps no state
// beyond the drop highlight.
class ChatView final : public QWidget {
    Q_OBJECT
public:
    ChatView(AppModel &model, ChatActions &actions, Workspace &workspace, QWidget *parent = nullptr);
    ~ChatView() override;

    // A drop: each local regular file it names is added on its own. True when the drop
    // offered addresses or text at all, whatever they named.
    bool handleFileDrop(const QMimeData &data);

    // The bubble of a message while it is built (in or near the visible part).
    MessageBubble *bubble(const QUuid &id) const;
    // The transcript's messages, in order, built or not.
    QList<QUuid> bubbleOrder() const;
    TranscriptList *transcriptList() const { return m_list; }
    // Brings a message's bottom edge to the bottom of the visible part, built or not.
    void scrollToMessage(const QUuid &id);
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
    std::optional<QUuid> lastScrollTarget() const;
    int scrollCount() const;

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
    void setDropTargeted(bool targeted);

    AppModel &m_model;
    ChatActions &m_actions;
    Workspace &m_workspace;
    TranscriptScrollArea *m_scroll;
    OnboardingCard *m_onboarding;
    SetupCard *m_setup;
    SkillStripView *m_skills;
    TaskRunTimeline *m_timeline;
    BrowserResultsPanel *m_browserResults;
    ConfirmationBar *m_confirmation;
    ChatComposer *m_composer;
    QWidget *m_dropHighlight;
    TranscriptList *m_list = nullptr;
    bool m_dropTargeted = false;
};

} // namespace tavro
