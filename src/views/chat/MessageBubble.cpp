#include "views/chat/MessageBubble.h"

#include "core/TextUtils.h"
#include "views/components/AdaptiveGridLayout.h"
#include "views/components/AttachmentChip.h"
#include "views/components/ElidingLabel.h"
#include "views/components/Shapes.h"
#include "views/components/TavroMiniIcon.h"
#include "views/components/TextStyle.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QRegion>
#include <QPainter>
#include <QScreen>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {
constexpr int kSideSpace = 70;
constexpr int kRowSpacing = 8;
constexpr int kPaddingX = 12;
constexpr int kPaddingY = 10;
constexpr int kItemSpacing = 5;
constexpr int kGridTop = 4;
constexpr int kGridMinimum = 150;
constexpr int kGridSpacing = 6;
constexpr qreal kCornerRadius = 10;
// A chip's usual height, for the messages not built.
constexpr int kChipEstimate = 46;
// What a screen reader is told of the text: its start.
constexpr qsizetype kSpokenLength = 200;

// The message without its text.
ChatMessage headOf(const ChatMessage &message)
{
    ChatMessage head = message;
    head.content = QString();
    return head;
}

// Where a rounded background is no plain rectangle: this far in from each edge.
constexpr int kCornerDepth = int(2 * kCornerRadius);

// What differs between the rounded background at `before` and at `now`: what either covers
// alone, and along every edge that moved, its corners at both places.
QRegion shapeChange(const QRect &before, const QRect &now)
{
    if (before == now)
        return {};
    if (before.isEmpty() || now.isEmpty())
        return QRegion(before) + now;
    QRegion changed = QRegion(before).xored(now);
    const QRect around = before.united(now);
    const auto across = [&](int from, int to) {
        changed += QRect(QPoint(around.left(), from), QPoint(around.right(), to));
    };
    const auto along = [&](int from, int to) {
        changed += QRect(QPoint(from, around.top()), QPoint(to, around.bottom()));
    };
    if (before.left() != now.left())
        along(std::min(before.left(), now.left()), std::max(before.left(), now.left()) + kCornerDepth);
    if (before.right() != now.right())
        along(std::min(before.right(), now.right()) - kCornerDepth, std::max(before.right(), now.right()));
    if (before.top() != now.top())
        across(std::min(before.top(), now.top()), std::max(before.top(), now.top()) + kCornerDepth);
    if (before.bottom() != now.bottom())
        across(std::min(before.bottom(), now.bottom()) - kCornerDepth, std::max(before.bottom(), now.bottom()));
    return changed;
}

int screenDpiY()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? int(std::lround(screen->logicalDotsPerInchY())) : 96;
}
} // namespace

MessageBubble::RoleLook MessageBubble::roleLook(ChatMessage::Role role)
{
    switch (role) {
    case ChatMessage::Role::user: return {u"You"_s, ViewColor(ColorRole::accent).opacity(0.16), false};
    case ChatMessage::Role::assistant: return {u"Tavro"_s, ViewColor(ColorRole::controlBackground), true};
    case ChatMessage::Role::system: return {u"System"_s, ViewColor(NamedColor::gray).opacity(0.12), true};
    }
    return {u"Tavro"_s, ViewColor(ColorRole::controlBackground), true};
}

MessageBubble::MessageBubble(const ChatMessage &message, QWidget *parent)
    : QWidget(parent)
    , m_head(headOf(message))
    , m_look(roleLook(message.role))
    , m_role(new ElidingLabel(this))
    , m_text(new BubbleText(this))
    , m_grid(new QWidget(this))
    , m_gridLayout(new AdaptiveGridLayout(kGridMinimum, std::nullopt, kGridSpacing, kGridSpacing, m_grid))
{
    setObjectName(u"messageBubble"_s);
    // What it shows stays where it is when it grows taller: only the bottom edge moves.
    setAttribute(Qt::WA_StaticContents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_role->setTextStyle(TextStyle::caption2, QFont::DemiBold);
    m_role->setTextColor(ColorRole::secondary);
    m_role->setMaximumLines(1);
    m_gridLayout->setContentsMargins(0, kGridTop, 0, 0);
    m_grid->setMinimumWidth(kGridMinimum);

    applyRole();
    // Until it has a width, no wider than the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        m_text->setMeasureLimit(screen->geometry().width());
    // A very long text shows its start now and the rest frame by frame, as it is given
    // again.
    m_showsWholeText = m_text->show(message.content, BubbleText::frameBudget(), false);
    rebuildAttachments();
    updateAccessibleName();
}

ChatMessage MessageBubble::message() const
{
    ChatMessage shown = m_head;
    shown.content = m_text->text();
    return shown;
}

void MessageBubble::applyRole()
{
    m_look = roleLook(m_head.role);
    m_role->setText(m_look.label);
    fillTextBackground();
    update();
}

void MessageBubble::updateAccessibleName()
{
    // The sender and the start of the text: a screen reader reads the bubble as a line of
    // the conversation, never all of a long reply.
    const QString &text = m_text->text();
    const QString name = m_look.label + u": "_s +
                         text::capped(QStringView(text).first(std::min(text.size(), 4 * kSpokenLength)), kSpokenLength);
    if (name != accessibleName())
        setAccessibleName(name);
}

void MessageBubble::fillTextBackground()
{
    // The text fills its own area with the bubble's colour as it shows over the window,
    // so a growing text paints its new lines alone, not the bubble and the window beneath.
    const QColor fill = opaqueOver(m_look.background.resolve(palette()), palette().color(QPalette::Window));
    QPalette palette = m_text->palette();
    if (palette.color(QPalette::Base) == fill)
        return;
    palette.setColor(QPalette::Base, fill);
    m_text->setPalette(palette);
}

void MessageBubble::setMessage(const ChatMessage &message)
{
    const bool roleChanged = message.role != m_head.role;
    const bool attachmentsChanged = message.attachments != m_head.attachments;
    m_head = headOf(message);
    if (roleChanged)
        applyRole();
    m_showsWholeText = m_text->show(message.content, BubbleText::frameBudget(), false);
    if (attachmentsChanged)
        rebuildAttachments();
    updateAccessibleName();
    place();
}

bool MessageBubble::grow(const ChatMessage &message)
{
    if (message.id != m_head.id || message.role != m_head.role || message.attachments != m_head.attachments) {
        setMessage(message);
        return m_showsWholeText;
    }
    // The text alone, and not kept here: the model's text then grows where it is, with no
    // copy of it left to make it copy itself.
    const qsizetype before = m_text->text().size();
    m_showsWholeText = m_text->show(message.content, BubbleText::frameBudget(), true);
    if (before < 4 * kSpokenLength)
        updateAccessibleName();
    place();
    return m_showsWholeText;
}

bool MessageBubble::layOut(const QRect &area)
{
    const QRect text = m_places.text;
    if (!area.intersects(text))
        return false;
    if (!m_text->layOut(area.translated(-text.topLeft())))
        return false;
    const int before = m_places.height;
    place();
    return m_places.height != before;
}

std::optional<BubbleText::Anchor> MessageBubble::anchorAt(int y) const
{
    const QRect text = m_places.text;
    if (y < text.top() || y > text.bottom())
        return std::nullopt;
    const BubbleText::Anchor anchor = m_text->anchorAt(y - text.top());
    if (anchor.block < 0)
        return std::nullopt;
    return anchor;
}

int MessageBubble::yOf(const BubbleText::Anchor &anchor) const { return m_places.text.top() + m_text->yOf(anchor); }

void MessageBubble::rebuildAttachments()
{
    for (AttachmentChip *chip : std::as_const(m_chips)) {
        m_gridLayout->removeWidget(chip);
        chip->deleteLater();
    }
    m_chips.clear();
    for (const ChatAttachment &attachment : std::as_const(m_head.attachments)) {
        auto *chip = new AttachmentChip(attachment, false, m_grid);
        connect(chip, &AttachmentChip::revealRequested, this,
                [this, attachment] { Q_EMIT revealRequested(attachment); });
        m_gridLayout->addWidget(chip);
        m_chips.append(chip);
    }
    m_grid->setVisible(!m_chips.isEmpty());
}

int MessageBubble::widestText(int width) const
{
    const int lead = m_look.trailing ? iconSize + kRowSpacing : 0;
    // The flexible space of at least 70 points takes what the bubble leaves.
    return std::max(m_text->minimumSizeHint().width(), width - lead - kRowSpacing - kSideSpace - 2 * kPaddingX);
}

MessageBubble::Places MessageBubble::placesAt(int width, bool settle) const
{
    Places at;
    const bool icon = m_look.trailing;
    const int lead = icon ? iconSize + kRowSpacing : 0;
    const int available = widestText(width) + 2 * kPaddingX;
    int natural = std::max(m_role->sizeHint().width(), m_text->sizeHint().width());
    if (!m_chips.isEmpty())
        natural = std::max({natural, kGridMinimum, m_grid->sizeHint().width()});
    const int bubbleWidth = std::min(available, natural + 2 * kPaddingX);
    const int inner = bubbleWidth - 2 * kPaddingX;
    // The text laid out at the width it gets, so its height is known without a second
    // layout.
    if (settle && m_text->width() != inner)
        m_text->resize(inner, std::max(1, m_text->height()));
    const int label = m_role->heightForWidth(inner);
    const int text = m_text->heightForWidth(inner);
    const int grid = m_chips.isEmpty() ? 0 : m_grid->heightForWidth(inner);
    const int bubbleHeight = kPaddingY + label + kItemSpacing + text + (grid > 0 ? kItemSpacing + grid : 0) + kPaddingY;
    at.height = std::max(bubbleHeight, icon ? iconSize : 0);
    // Items sit on the row's bottom edge.
    const int left = icon ? lead : width - bubbleWidth;
    at.bubble = QRect(left, at.height - bubbleHeight, bubbleWidth, bubbleHeight);
    at.label = QRect(left + kPaddingX, at.bubble.top() + kPaddingY, inner, label);
    at.text = QRect(left + kPaddingX, at.label.bottom() + 1 + kItemSpacing, inner, text);
    if (grid > 0)
        at.grid = QRect(left + kPaddingX, at.text.bottom() + 1 + kItemSpacing, inner, grid);
    if (icon)
        at.avatar = QRect(0, at.height - iconSize, iconSize, iconSize);
    return at;
}

void MessageBubble::place()
{
    const Places before = m_places;
    m_text->setMeasureLimit(widestText(width()));
    m_places = placesAt(width(), true);
    m_role->setGeometry(m_places.label);
    m_text->setGeometry(m_places.text);
    if (!m_places.grid.isNull())
        m_grid->setGeometry(m_places.grid);
    // The background and the icon where they were and where they are now; the parts
    // repaint themselves, and what stays the same is not painted again.
    QRegion changed = shapeChange(before.bubble, m_places.bubble);
    if (before.avatar != m_places.avatar)
        changed += QRegion(before.avatar) + m_places.avatar;
    if (!changed.isEmpty())
        update(changed);
    if (m_places.height != before.height)
        updateGeometry();
}

int MessageBubble::heightForWidth(int width) const
{
    if (width == this->width() && m_places.height > 0)
        return m_places.height;
    return placesAt(width, false).height;
}

QSize MessageBubble::sizeHint() const
{
    const int w = width() > 0 ? width() : 600;
    return {w, heightForWidth(w)};
}

bool MessageBubble::event(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        fillTextBackground();
    // A part changed its size (the text laid out anew, a chip's font): place them again.
    if (event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::event(event);
}

void MessageBubble::resizeEvent(QResizeEvent *event)
{
    // What a new size changes of the background and the icon, place() repaints; the area a
    // taller bubble adds paints by itself.
    QWidget::resizeEvent(event);
    place();
}

void MessageBubble::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QColor fill = m_look.background.resolve(palette());
    const QRect dirty = event->rect() & m_places.bubble;
    if (!dirty.isEmpty()) {
        // Away from the corners the background is a plain rectangle.
        const int corner = int(std::ceil(2 * kCornerRadius));
        if (m_places.bubble.adjusted(0, corner, 0, -corner).contains(dirty)) {
            p.fillRect(dirty, fill);
        } else {
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(continuousRoundedRect(QRectF(m_places.bubble), kCornerRadius), fill);
        }
    }
    if (!m_places.avatar.isNull() && event->rect().intersects(m_places.avatar))
        TavroMiniIcon::paint(p, m_places.avatar.topLeft(), iconSize);
}

MessageBubble::Estimate::Estimate()
    : m_charWidth(QFontMetricsF(systemFont(14)).averageCharWidth())
    , m_line(BubbleText::lineHeight(systemFont(14), screenDpiY()))
    , m_label(int(std::ceil(QFontMetricsF(textFont(TextStyle::caption2, QFont::DemiBold)).height())))
{
}

int MessageBubble::Estimate::height(const ChatMessage &message, const TextShape &shape, int width) const
{
    const bool icon = roleLook(message.role).trailing;
    const int inner = std::max(40, width - (icon ? iconSize + kRowSpacing : 0) - kRowSpacing - kSideSpace - 2 * kPaddingX);
    // Each paragraph as many lines as its characters fill at an average width.
    const qint64 lines = shape.lines(m_charWidth, inner);
    int height = 2 * kPaddingY + m_label + kItemSpacing + int(std::min<qint64>(lines * m_line, QWIDGETSIZE_MAX));
    if (!message.attachments.isEmpty()) {
        const int columns = std::max(1, (inner + kGridSpacing) / (kGridMinimum + kGridSpacing));
        const int rows = int((message.attachments.size() + columns - 1) / columns);
        height += kItemSpacing + kGridTop + rows * kChipEstimate + (rows - 1) * kGridSpacing;
    }
    return std::max(height, icon ? iconSize : 0);
}

} // namespace tavro
