/*
 * Shows one attachment as a rounded panel with a symbol, text lines and an optional remove button.
 * The constructor builds the widgets once and setAttachment() fills them, at the start and at
 * every later change. The chip acts on nothing itself: clicks become revealRequested() or
 * removeRequested(), and revealAttachment() is a separate function that takes the workspace to
 * use.
 */
#include "views/components/AttachmentChip.h"

#include "platform/Workspace.h"
#include "views/components/ElidingLabel.h"
#include "views/components/Formatters.h"
#include "views/components/Symbols.h"
#include "views/components/SymbolView.h"
#include "views/components/TextStyle.h"
#include "views/components/ViewsLog.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

void revealAttachment(Workspace &workspace, const ChatAttachment &attachment)
{
    // Checked first because toLocalFile() has a usable path only for a file URL.
    if (!attachment.url.isLocalFile()) {
        qCWarning(lcViews) << "Not revealing an attachment that is not a local file:" << attachment.name;
        return;
    }
    // The file manager logs what it could not show; the chip has nowhere to say it.
    (void)workspace.revealFile(attachment.url.toLocalFile());
}

AttachmentRemoveButton::AttachmentRemoveButton(QWidget *parent) : KeyboardButton(parent)
{
    setObjectName(u"removeAttachment"_s);
    setToolTip(u"Remove attachment"_s);
    setAccessibleName(u"Remove attachment"_s);
    setFixedSize(18, 18);
    // Without a cursor of its own the button would inherit the pointing hand that the chip sets.
    setCursor(Qt::ArrowCursor);
}

void AttachmentRemoveButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Colours are resolved against the palette at each paint, so a palette change needs no stored
    // colour updated. Pressing doubles the disc's opacity.
    p.setBrush(ViewColor(NamedColor::black).opacity(isDown() ? 0.12 : 0.06).resolve(palette()));
    p.drawEllipse(fillRect());
    const qreal glyph = symbolPixelSize(systemFont(9, QFont::Bold));
    // Centres a square the size of the glyph in the button; a glyph of 10 in a width of 18 would
    // start at 4.
    const QRectF box((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph);
    paintSymbol(p, box, u"xmark"_s, roleColor(ColorRole::secondary, palette()), QFont::Bold);
    paintDiscFocusRing(p);
}

AttachmentChip::KindLook AttachmentChip::kindLook(ChatAttachment::Kind kind)
{
    switch (kind) {
    case ChatAttachment::Kind::photo: return {u"photo.fill"_s, NamedColor::green};
    case ChatAttachment::Kind::video: return {u"video.fill"_s, NamedColor::purple};
    case ChatAttachment::Kind::document: return {u"doc.text.fill"_s, NamedColor::blue};
    case ChatAttachment::Kind::file: return {u"doc.fill"_s, NamedColor::gray, true};
    }
    // Reached only by a value outside the enumerators, which then looks like a plain file. Having
    // no default label lets the compiler warn when a new kind is not handled above.
    return {u"doc.fill"_s, NamedColor::gray, true};
}

bool AttachmentChip::isVisionReady(const ChatAttachment &attachment)
{
    // The limit itself still counts: a photo of 4,000,000 bytes is ready and one of 4,000,001 is
    // not. Other kinds are not, whatever their size.
    return attachment.kind == ChatAttachment::Kind::photo && attachment.byteCount <= visionByteLimit;
}

QString AttachmentChip::detailText(const ChatAttachment &attachment)
{
    return toText(attachment.kind) + u" • "_s + format::byteCount(attachment.byteCount);
}

AttachmentChip::AttachmentChip(const ChatAttachment &attachment, bool canRemove, QWidget *parent)
    : RoundedPanel(ViewColor(ColorRole::controlBackground).opacity(0.86), 8, parent)
    , m_symbol(new SymbolView(this))
    , m_name(new ElidingLabel(this))
    , m_detail(new ElidingLabel(this))
    , m_vision(new ElidingLabel(u"Vision-ready"_s, this))
{
    setObjectName(u"attachmentChip"_s);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9, 7, 9, 7);
    row->setSpacing(8);

    m_symbol->setPointSize(13);
    m_symbol->setWeight(QFont::DemiBold);
    m_symbol->setFrame(QSize(18, 18));
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(1);
    m_name->setTextStyle(TextStyle::caption, QFont::DemiBold);
    m_name->setMaximumLines(1);
    m_detail->setTextStyle(TextStyle::caption2);
    m_detail->setTextColor(ColorRole::secondary);
    m_detail->setMaximumLines(1);
    m_vision->setTextStyle(TextStyle::caption2, QFont::Medium);
    m_vision->setTextColor(NamedColor::green);
    m_vision->setMaximumLines(1);
    lines->addWidget(m_name);
    lines->addWidget(m_detail);
    lines->addWidget(m_vision);
    // The stretch gives the text all the spare width, which keeps the remove button at the far
    // edge.
    row->addLayout(lines, 1);

    // Otherwise m_remove stays null, so callers of removeButton() must check it.
    if (canRemove) {
        m_remove = new AttachmentRemoveButton(this);
        connect(m_remove, &QAbstractButton::clicked, this, &AttachmentChip::removeRequested);
        row->addWidget(m_remove, 0, Qt::AlignVCenter);
    }
    m_attachment = attachment;
    // Differs from any real attachment, so the first set fills every widget.
    m_attachment.id = QUuid();
    // The second altered field covers an attachment that itself comes with a null id.
    m_attachment.byteCount = -1;
    setAttachment(attachment);
}

void AttachmentChip::setAttachment(const ChatAttachment &attachment)
{
    // Setting an equal attachment again leaves the labels untouched.
    if (attachment == m_attachment)
        return;
    m_attachment = attachment;
    const KindLook look = kindLook(attachment.kind);
    m_symbol->setSymbol(look.symbol);
    // The flag wins over the colour: for a plain file the gray in its look is not used.
    m_symbol->setColor(look.usesSecondary ? ViewColor(ColorRole::secondary) : ViewColor(look.color));
    m_name->setText(attachment.name);
    m_detail->setText(detailText(attachment));
    // The label's text is fixed and only its visibility changes; while hidden, it takes no line in
    // the layout.
    m_vision->setVisible(isVisionReady(attachment));
    setAccessibleName(attachment.name);
}

void AttachmentChip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Remembered so that only a release whose press began on the chip counts as a click.
        // Accepting the press keeps it from going on to the parent.
        m_pressed = true;
        event->accept();
        return;
    }
    RoundedPanel::mousePressEvent(event);
}

void AttachmentChip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        // Dragging off the chip before letting go cancels the click, as with an ordinary button.
        if (rect().contains(event->position().toPoint()))
            Q_EMIT revealRequested();
        event->accept();
        return;
    }
    RoundedPanel::mouseReleaseEvent(event);
}

} // namespace tavro
