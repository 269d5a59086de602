#pragma once

#include "AppModel.h"
#include "views/chatbar/ChatBarState.h"

#include <QImage>

#include <QWidget>

#include <functional>

namespace tavro {

class AppModel;
class ChatBarInputField;
class Clock;
class FadeMoveTransition;
class MiniAttachmentTray;
class MiniBarIconButton;
class TavroMessageBubble;
class TavroPulseIcon;
class Workspace;

// The chat bar's content: the speech bubble and the attachment strip above a capsule
// command bar (status icon, attach, text field, primary, Live Talk, open, stop). It shows
// the model's state and turns every control into one model operation; the only thing it
// writes is the typed text.
class AssistantPreviewView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 10;
    static constexpr int spacing = 8;
    static constexpr QSize commandBarSize{470, 54};
    // The command bar's shadow: blur radius and downward offset.
    static constexpr qreal shadowBlur = 14;
    static constexpr qreal shadowOffset = 7;

    AssistantPreviewView(AppModel &model, Workspace &workspace, Clock &clock, std::function<void()> openFullChat,
                         QWidget *parent = nullptr);

    // What the chat bar reads of the model.
    static ChatBarState stateOf(const AppModel &model);
    // Whether the view shows this field of the model (directly or through the set-up check).
    static bool readsField(AppModel::Field field);
    // The command bar's shadow, as painted below it.
    static QImage commandBarShadow(qreal devicePixelRatio);

    // The text field takes the keyboard focus (each time the bar is shown).
    void focusInput();
    // The panel's size for what the view shows, a part on its way out included, so that it
    // leaves inside the window.
    QSizeF panelSize() const;
    // The shape of what is drawn, in the view's coordinates: the window is cut to it where
    // no compositor blends clear pixels.
    QRegion paintedRegion() const;

    TavroMessageBubble *bubble() const { return m_bubble; }
    MiniAttachmentTray *tray() const { return m_tray; }
    ChatBarInputField *inputField() const { return m_input; }
    MiniBarIconButton *attachButton() const { return m_attach; }
    MiniBarIconButton *primaryButton() const { return m_primary; }
    MiniBarIconButton *liveTalkButton() const { return m_liveTalk; }
    QWidget *commandBar() const { return m_commandBar; }
    bool isDropTargeted() const { return m_dropTargeted; }

Q_SIGNALS:
    // A part has come in or gone out: the panel's size may follow.
    void transitionFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Tab goes from the bubble's buttons through the chips to the command bar, as laid out.
    bool focusNextPrevChild(bool next) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void refresh();
    void setDropTargeted(bool targeted);

    AppModel &m_model;
    std::function<void()> m_openFullChat;
    TavroMessageBubble *m_bubble = nullptr;
    MiniAttachmentTray *m_tray = nullptr;
    QWidget *m_commandBar = nullptr;
    TavroPulseIcon *m_statusIcon = nullptr;
    QWidget *m_statusDot = nullptr;
    MiniBarIconButton *m_attach = nullptr;
    ChatBarInputField *m_input = nullptr;
    MiniBarIconButton *m_primary = nullptr;
    MiniBarIconButton *m_liveTalk = nullptr;
    MiniBarIconButton *m_open = nullptr;
    MiniBarIconButton *m_stop = nullptr;
    FadeMoveTransition *m_bubbleTransition = nullptr;
    FadeMoveTransition *m_trayTransition = nullptr;
    bool m_bubbleHasConfirmation = false;
    bool m_dropTargeted = false;
    QImage m_shadow;
};

} // namespace tavro
