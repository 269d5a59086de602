/*
 * Builds the message entry area: a tray of pending attachments, a row with the text field between
 * round buttons, and a status row. Presses go out through the actions object, while what is shown
 * comes back from the model through bindings on its fields, so a button does not change its own
 * look when pressed. The typed text is kept in the model, which is why sending passes no text
 * along. The tray matches its chips to the pending attachments by id, and the round buttons paint
 * themselves from a symbol and two colours.
 */
#include "views/chat/Composer.h"

#include "AppModel.h"
#include "platform/Workspace.h"
#include "views/components/AccessibleNames.h"
#include "views/components/AttachmentChip.h"
#include "views/components/ChatBarInputField.h"
#include "views/chat/ChatViewActions.h"
#include "views/chat/ChatViewVoiceState.h"
#include "views/components/IconLabel.h"
#include "views/components/ModelBinder.h"
#include "views/components/RoundedPanel.h"
#include "views/components/StyledButton.h"
#include "views/components/Symbols.h"
#include "views/components/TextStyle.h"
#include "views/components/WheelGuard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

// The help text serves as both the tooltip and the accessible name, since the button shows a
// symbol and no words.
ComposerRoundButton::ComposerRoundButton(const QString &symbol, ViewColor foreground, ViewColor fill,
                                         const QString &help, QWidget *parent)
    : KeyboardButton(parent), m_symbol(symbol), m_foreground(foreground), m_fill(fill)
{
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
    setToolTip(help);
    setAccessibleName(help);
}

void ComposerRoundButton::set(const QString &symbol, ViewColor foreground, ViewColor fill, const QString &help)
{
    // The tooltip stands in for a stored help text in this comparison, so a change of wording
    // alone still gets through, while a repeated call with equal values causes no repaint.
    if (symbol == m_symbol && foreground == m_foreground && fill == m_fill && help == toolTip())
        return;
    m_symbol = symbol;
    m_foreground = foreground;
    m_fill = fill;
    setToolTip(help);
    setAccessibleName(help);
    update();
}

void ComposerRoundButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Colours are resolved against the palette at each painting, so a changed palette takes effect
    // without a new call to set the button.
    QColor fill = m_fill.resolve(palette());
    // A pressed button has its brightness divided by 1.15: a value of 230 becomes 200.
    if (isDown())
        fill = fill.darker(115);
    p.setBrush(fill);
    p.drawEllipse(fillRect());
    // The symbol's size follows the font and the rest is split evenly: a 16 pixel symbol in the 34
    // pixel button starts at 9 on both axes.
    const qreal glyph = symbolPixelSize(font());
    paintSymbol(p, QRectF((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph), m_symbol,
                m_foreground.resolve(palette()));
    paintDiscFocusRing(p);
}

// Sets up a sideways strip without visible scroll bars, then the keyed rows that keep one chip per
// attachment id, and last the binding that feeds them, since its handler uses the rows.
PendingAttachmentTray::PendingAttachmentTray(AppModel &model, Workspace &workspace, QWidget *parent)
    : QScrollArea(parent), m_strip(new QWidget(this))
{
    setObjectName(u"attachmentTray"_s);
    setFrameShape(QFrame::NoFrame);
    // Its chips' buttons are the stops; the strip scrolls to the one Tab reaches.
    setFocusPolicy(Qt::NoFocus);
    nameScrollArea(this, u"Attachments"_s);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip is stretched to the viewport when its chips need less room, and keeps its minimum
    // width, so that it can scroll, when they need more.
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    m_strip->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(m_strip);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(8);
    // Absorbs the spare width, as the chips themselves have a fixed size.
    row->addStretch(1);
    setWidget(m_strip);

    // Pointers, so that the handlers below can capture them by value; capturing the reference
    // parameters that way would copy the objects.
    AppModel *m = &model;
    Workspace *w = &workspace;
    m_chips = std::make_unique<KeyedRows<ChatAttachment, QUuid, AttachmentChip>>(
        row, [](const ChatAttachment &a) { return a.id; },
        [this, m, w](const ChatAttachment &a) {
            auto *chip = new AttachmentChip(a, true, m_strip);
            // Chips keep their width; the strip scrolls instead of squeezing them.
            chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            // Copied, because the handler runs long after the attachment passed in here may be
            // gone.
            const QUuid id = a.id;
            connect(chip, &AttachmentChip::removeRequested, this, [m, id] { m->removePendingAttachment(id); });
            // Asks the chip for its attachment at the moment of the click, so one set later by the
            // update function below is the one revealed.
            connect(chip, &AttachmentChip::revealRequested, this, [w, chip] { revealAttachment(*w, chip->attachment()); });
            return chip;
        },
        [](AttachmentChip *chip, const ChatAttachment &a) { chip->setAttachment(a); });

    ModelBinder<AppModel> bind(m, this);
    bind.on({AppModel::Field::pendingAttachments}, [this, m] {
        // The chips are brought in line first and the geometry is announced after, because the
        // size hint is taken from the strip that holds them.
        m_chips->sync(m->pendingAttachments());
        updateGeometry();
    });
}

void PendingAttachmentTray::wheelEvent(QWheelEvent *event) { scrollSideways(*this, event); }

PendingAttachmentTray::~PendingAttachmentTray() = default;

AttachmentChip *PendingAttachmentTray::chip(const QUuid &id) const { return m_chips->row(id); }

int PendingAttachmentTray::chipCount() const { return m_chips->count(); }

// Reports the strip's own size in place of the scroll area's default, so the tray is as tall as
// its chips.
QSize PendingAttachmentTray::sizeHint() const
{
    return {m_strip->sizeHint().width(), m_strip->sizeHint().height()};
}

// Creates the controls, lays them out in three rows, connects the presses, and binds the model's
// fields last, when the widgets the handlers touch exist. The live talk button and the voice label
// start without text and get it from their bindings.
ChatComposer::ChatComposer(AppModel &model, ChatActions &actions, Workspace &workspace, QWidget *parent)
    : QWidget(parent)
    , m_tray(new PendingAttachmentTray(model, workspace, this))
    , m_field(new ChatBarInputField(this))
    , m_attach(new ComposerRoundButton(u"paperclip"_s, ColorRole::primary, ColorRole::controlBackground,
                                       u"Attach photos, videos, or files"_s, this))
    , m_capture(new ComposerRoundButton(u"camera.viewfinder"_s, ColorRole::primary, ColorRole::controlBackground,
                                        u"Capture the current screen"_s, this))
    , m_dictate(new ComposerRoundButton(u"mic.fill"_s, NamedColor::white, ColorRole::accent, u"Dictate"_s, this))
    , m_send(new ComposerRoundButton(u"arrow.up"_s, NamedColor::white, ColorRole::accent, u"Send"_s, this))
    , m_safety(new IconLabel(u"shield.lefthalf.filled"_s, QString(), TextStyle::caption2, std::nullopt, this))
    , m_voice(new IconLabel(QString(), QString(), TextStyle::caption2, std::nullopt, this))
    , m_liveTalk(new StyledButton(QString(), QString(), ButtonStyle::borderless, this))
    , m_pause(new StyledButton(u"Pause"_s, u"pause.fill"_s, ButtonStyle::borderless, this))
{
    setObjectName(u"composer"_s);
    m_attach->setObjectName(u"attachButton"_s);
    m_capture->setObjectName(u"captureButton"_s);
    m_dictate->setObjectName(u"dictateButton"_s);
    m_send->setObjectName(u"sendButton"_s);
    m_field->setObjectName(u"composerField"_s);
    m_liveTalk->setObjectName(u"liveTalkButton"_s);
    m_pause->setObjectName(u"composerPauseButton"_s);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(10);
    stack->addWidget(m_tray);

    // The field sits on its own rounded control-coloured panel, padded 12 by 10.
    auto *fieldPanel = new RoundedPanel(ColorRole::controlBackground, 10, this);
    auto *fieldLayout = new QVBoxLayout(fieldPanel);
    fieldLayout->setContentsMargins(12, 10, 12, 10);
    fieldLayout->addWidget(m_field);
    m_field->setFont(systemFont(15));
    m_field->setPlaceholderText(u"Ask Tavro Agent..."_s);
    // Starts from a copy of the field's palette, so that roles other than the text and highlight
    // colours stay as they were.
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Text, roleColor(ColorRole::primary, palette()));
    fieldPalette.setColor(QPalette::Highlight, namedColor(NamedColor::blue));
    m_field->setPalette(fieldPalette);
    m_field->setMaximumVisibleLines(4);

    auto *input = new QHBoxLayout;
    input->setSpacing(10);
    input->addWidget(m_attach, 0, Qt::AlignVCenter);
    input->addWidget(m_capture, 0, Qt::AlignVCenter);
    // The panel alone has a stretch factor, so it takes the width that the four fixed round
    // buttons leave.
    input->addWidget(fieldPanel, 1, Qt::AlignVCenter);
    input->addWidget(m_dictate, 0, Qt::AlignVCenter);
    input->addWidget(m_send, 0, Qt::AlignVCenter);
    stack->addLayout(input);

    m_safety->setColor(ColorRole::secondary);
    m_safety->setMaximumLines(1);
    m_voice->setMaximumLines(1);
    auto *dropHint =
        new IconLabel(u"photo.on.rectangle"_s, u"Drop files or capture screen"_s, TextStyle::caption2, std::nullopt, this);
    dropHint->setColor(ColorRole::secondary);
    dropHint->setMaximumLines(1);
    m_liveTalk->setTextStyle(TextStyle::caption);
    m_pause->setTextStyle(TextStyle::caption);
    auto *status = new QHBoxLayout;
    status->setSpacing(8);
    status->addWidget(m_safety);
    status->addWidget(m_voice);
    status->addWidget(dropHint);
    // Keeps the labels at the leading end and pushes the two buttons to the other.
    status->addStretch(1);
    status->addWidget(m_liveTalk);
    status->addWidget(m_pause);
    stack->addLayout(status);

    AppModel *m = &model;
    ChatActions *a = &actions;
    connect(m_attach, &QAbstractButton::clicked, this, [a] { a->chooseAttachments(); });
    connect(m_capture, &QAbstractButton::clicked, this, [a] { a->captureScreenAttachment(); });
    connect(m_send, &QAbstractButton::clicked, this, [a] { a->sendTypedMessage(); });
    // Submitting from the field does the same as the send button.
    connect(m_field, &ChatBarInputField::submitted, this, [a] { a->sendTypedMessage(); });
    // Decided by the state at the moment of the press, not by what was last drawn.
    connect(m_dictate, &QAbstractButton::clicked, this, [a, m] {
        // The chat view's dictation shortcut clicks this button too, so it also ends up here.
        if (m->isListening())
            a->stopListeningAndSend();
        else
            a->startListening();
    });
    // Reads the mode when pressed, as the dictate button does, so the choice does not depend on
    // the label having caught up.
    connect(m_liveTalk, &QAbstractButton::clicked, this, [a, m] {
        if (m->isConversationMode())
            a->stopConversationMode();
        else
            a->startConversationMode();
    });
    connect(m_pause, &QAbstractButton::clicked, this, [a] { a->pauseTask(); });

    ModelBinder<AppModel> bind(m, this);
    // Ties the field to the model in both directions: the getter supplies the text to show and the
    // setter stores what is typed, where the send action expects to find it.
    bind.textField(m_field, AppModel::Field::typedMessage, [m] { return m->typedMessage(); },
                   [m](const QString &text) { m->setTypedMessage(text); });
    bind.visible(m_tray, {AppModel::Field::pendingAttachments}, [m] { return !m->pendingAttachments().isEmpty(); });
    // The look announces what a press will do: a green paper plane while listening, when a press
    // sends, and the microphone otherwise, when it starts.
    bind.on({AppModel::Field::isListening}, [this, m] {
        if (m->isListening())
            m_dictate->set(u"paperplane.fill"_s, NamedColor::white, NamedColor::green, u"Send voice"_s);
        else
            m_dictate->set(u"mic.fill"_s, NamedColor::white, ColorRole::accent, u"Dictate"_s);
    });
    bind.on({AppModel::Field::safetyMode}, [this, m] { m_safety->setText(toText(m->safetyMode())); });
    // Listens to two fields because the words and symbol come from the voice state and the colour
    // from the mode. While listening it reads "Listening..." either way, in the accent colour
    // during a live talk and in the secondary colour outside one.
    bind.on({AppModel::Field::voiceTurnState, AppModel::Field::isConversationMode}, [this, m] {
        const VoiceStateLine line = voiceStateLine(m->voiceTurnState());
        m_voice->setSymbol(line.symbol);
        m_voice->setText(line.text);
        m_voice->setColor(m->isConversationMode() ? ColorRole::accent : ColorRole::secondary);
    });
    // The label names the action a press would take, not the current mode: with the mode on it
    // offers to stop.
    bind.on({AppModel::Field::isConversationMode}, [this, m] {
        const bool on = m->isConversationMode();
        m_liveTalk->setText(on ? u"Stop Talk"_s : u"Live Talk"_s);
        m_liveTalk->setSymbol(on ? u"stop.fill"_s : u"waveform"_s);
    });
}

void ChatComposer::paintEvent(QPaintEvent *)
{
    // A thin translucent wash over the transcript's background.
    QPainter p(this);
    // At 0.85 opacity some of what lies behind still shows through.
    p.fillRect(rect(), ViewColor(ColorRole::windowBackground).opacity(0.85).resolve(palette()));
    // Sets the colour for the line along the top edge, which marks the composer off from what is
    // above it.
    p.setPen(ViewColor(ColorRole::separator).opacity(0.55).resolve(palette()));
    p.drawLine(rect().topLeft(), rect().topRight());
}

} // namespace tavro
