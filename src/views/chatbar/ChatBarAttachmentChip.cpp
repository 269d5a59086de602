/*
 * Shows one attachment as a small card with symbol, name, size and remove button. The constructor
 * measures the texts and fixes the chip's size, and painting repeats the same spacing constants,
 * so the two have to change together. The mouse handlers turn a full click on the card into a
 * reveal request, while the remove button is a child that takes its own clicks.
 */
#include "views/chatbar/ChatBarAttachmentChip.h"

#include "core/ByteCount.h"
#include "views/chatbar/ChatBarSymbolButton.h"
#include "views/components/Shapes.h"
#include "views/components/Symbols.h"
#include "views/components/TextStyle.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

constexpr int kChipPadX = 10, kChipPadY = 7, kSpacing = 8, kSymbolBox = 16, kRemoveBox = 16;

QFont nameFont() { return textFont(TextStyle::caption, QFont::DemiBold); }
QFont sizeFont() { return textFont(TextStyle::caption2, QFont::Normal); }

} // namespace

// The switch has no default, so a compiler can warn when a new kind lacks a case; the last return
// serves values outside the enum.
MiniAttachmentChip::KindSymbol MiniAttachmentChip::kindSymbol(ChatAttachment::Kind kind)
{
    switch (kind) {
    case ChatAttachment::Kind::photo: return {u"photo.fill"_s, NamedColor::green};
    case ChatAttachment::Kind::video: return {u"video.fill"_s, NamedColor::purple};
    case ChatAttachment::Kind::document: return {u"doc.text.fill"_s, NamedColor::blue};
    case ChatAttachment::Kind::file: return {u"doc.fill"_s, secondary};
    }
    return {u"doc.fill"_s, secondary};
}

// The parameter is moved from first, so the size text is taken from the member, which is declared,
// and so initialised, before it.
MiniAttachmentChip::MiniAttachmentChip(ChatAttachment attachment, QWidget *parent)
    : QWidget(parent)
    , m_attachment(std::move(attachment))
    , m_sizeText(fileByteCount(m_attachment.byteCount))
    , m_remove(new ChatBarSymbolButton(kRemoveBox,
                                       {u"xmark"_s, 8, QFont::Bold, secondary.resolve(),
                                        namedColor(NamedColor::black, 0.06)},
                                       this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_remove->setObjectName(u"removeAttachment"_s);
    m_remove->setToolTip(u"Remove attachment"_s);
    m_remove->setAccessibleName(u"Remove attachment"_s);
    connect(m_remove, &QAbstractButton::clicked, this, &MiniAttachmentChip::removePressed);
    setAccessibleName(m_attachment.name);

    const QFontMetricsF name(nameFont()), size(sizeFont());
    const int textWidth = int(std::ceil(std::max(name.horizontalAdvance(m_attachment.name),
                                                 size.horizontalAdvance(m_sizeText))));
    const int textHeight = int(std::ceil(name.height() + 1 + size.height()));
    const int contentHeight = std::max({textHeight, kSymbolBox, kRemoveBox});
    // The padding, symbol and button are added around the wider of the two texts: for a text of 80
    // the width is 10 + 16 + 8 + 80 + 8 + 16 + 10 = 148, and the remove button then starts at 148
    // - 10 - 16 = 122. Names are neither shortened nor wrapped, so a long one makes a long chip.
    m_size = QSize(kChipPadX + kSymbolBox + kSpacing + textWidth + kSpacing + kRemoveBox + kChipPadX,
                   kChipPadY + contentHeight + kChipPadY);
    setFixedSize(m_size);
    m_remove->move(m_size.width() - kChipPadX - kRemoveBox, (m_size.height() - kRemoveBox) / 2);
}

void MiniAttachmentChip::mousePressEvent(QMouseEvent *event)
{
    // Any other button clears the flag, so only a left press can begin a tap.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void MiniAttachmentChip::mouseReleaseEvent(QMouseEvent *event)
{
    // As with a button, dragging off the chip before letting go cancels the tap.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // Sent last, after the chip's own state is settled, as a handler may do anything in answer.
    if (tapped)
        emit revealPressed();
}

void MiniAttachmentChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(namedColor(NamedColor::black, 0.08), 1));
    painter.setBrush(namedColor(NamedColor::white, 0.92));
    painter.drawPath(continuousRoundedRect(frame, 12));

    const KindSymbol symbol = kindSymbol(m_attachment.kind);
    const qreal symbolTop = (height() - kSymbolBox) / 2.0;
    // A 12-point symbol centred in its 16-point box.
    paintSymbol(painter, QRectF(kChipPadX + 2, symbolTop + 2, kSymbolBox - 4, kSymbolBox - 4), symbol.name,
                         symbol.color.resolve(), QFont::DemiBold);

    const QFontMetricsF name(nameFont()), size(sizeFont());
    const qreal textLeft = kChipPadX + kSymbolBox + kSpacing;
    // Centres both lines as one block; the 1 is the gap between them, as counted in the
    // constructor.
    const qreal textTop = (height() - (name.height() + 1 + size.height())) / 2;
    painter.setFont(nameFont());
    // The chip is always light, so its text is the dark primary label colour.
    painter.setPen(namedColor(NamedColor::black, 0.85));
    painter.drawText(QPointF(textLeft, textTop + name.ascent()), m_attachment.name);
    painter.setFont(sizeFont());
    painter.setPen(secondary.resolve());
    painter.drawText(QPointF(textLeft, textTop + name.height() + 1 + size.ascent()), m_sizeText);
}

} // namespace tavro
