#pragma once

#include "models/ChatAttachment.h"
#include "views/components/KeyboardButton.h"
#include "views/components/KeyedRows.h"
#include "views/components/ViewColor.h"

#include <QScrollArea>
#include <QWidget>

#include <memory>

namespace tavro {

class AppModel;
class AttachmentChip;
class ChatActions;
class ChatBarInputField;
class IconLabel;
class StyledButton;
class Workspace;

// A 34-point round button with one symbol on a filled disc.
class ComposerRoundButton final : public KeyboardButton {
    Q_OBJECT
public:
    ComposerRoundButton(const QString &symbol, ViewColor foreground, ViewColor fill, const QString &help,
                        QWidget *parent = nullptr);

    // Changes only what differs.
    void set(const QString &symbol, ViewColor foreground, ViewColor fill, const QString &help);
    QString symbol() const { return m_symbol; }
    ViewColor fill() const { return m_fill; }

    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    ViewColor m_foreground;
    ViewColor m_fill;
};

// The pending attachments in one horizontal strip, a removable chip each.
class PendingAttachmentTray final : public QScrollArea {
    Q_OBJECT
public:
    PendingAttachmentTray(AppModel &model, Workspace &workspace, QWidget *parent = nullptr);
    ~PendingAttachmentTray() override;

    AttachmentChip *chip(const QUuid &id) const;
    int chipCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    QWidget *m_strip;
    std::unique_ptr<KeyedRows<ChatAttachment, QUuid, AttachmentChip>> m_chips;
};

// The chat's composer: the pending attachments, the input row (attach, capture, the text
// field, dictate or send voice, send) and the status row (safety mode, voice state, drop
// hint, Live Talk, Pause). No control is ever disabled.
class ChatComposer final : public QWidget {
    Q_OBJECT
public:
    ChatComposer(AppModel &model, ChatActions &actions, Workspace &workspace, QWidget *parent = nullptr);

    PendingAttachmentTray *tray() const { return m_tray; }
    ChatBarInputField *textField() const { return m_field; }
    ComposerRoundButton *attachButton() const { return m_attach; }
    ComposerRoundButton *captureButton() const { return m_capture; }
    ComposerRoundButton *dictateButton() const { return m_dictate; }
    ComposerRoundButton *sendButton() const { return m_send; }
    IconLabel *safetyLabel() const { return m_safety; }
    IconLabel *voiceLabel() const { return m_voice; }
    StyledButton *liveTalkButton() const { return m_liveTalk; }
    StyledButton *pauseButton() const { return m_pause; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PendingAttachmentTray *m_tray;
    ChatBarInputField *m_field;
    ComposerRoundButton *m_attach;
    ComposerRoundButton *m_capture;
    ComposerRoundButton *m_dictate;
    ComposerRoundButton *m_send;
    IconLabel *m_safety;
    IconLabel *m_voice;
    StyledButton *m_liveTalk;
    StyledButton *m_pause;
};

} // namespace tavro
