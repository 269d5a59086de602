#include "views/chat/MessageBubble.h"

#include "views/components/AdaptiveGridLayout.h"
#include "views/components/AttachmentChip.h"
#include "views/components/ElidingLabel.h"
#include "views/components/Shapes.h"
#include "views/components/TavroMiniIcon.h"
#include "views/components/TextStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QRegion>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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
constexpr qreal kExtraLineSpacing = 2;
// A chip's usual height, for the messages not built.
constexpr int kChipEstimate = 46;

qreal lineDistance(int dpiY) { return kExtraLineSpacing * dpiY / 72.0; }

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

BubbleText::BubbleText(QWidget *parent) : QTextEdit(parent)
{
    setObjectName(u"messageText"_s);
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFont(systemFont(14));
    document()->setDocumentMargin(0);
    // The bubble paints the background; neither the frame nor the page fills it.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // A text that grows keeps its lines where they are: taller, only the new part paints.
    setAttribute(Qt::WA_StaticContents);
    viewport()->setAttribute(Qt::WA_StaticContents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] {
        // A height measured at another width is no change of this widget's: telling the
        // layout would have it ask again, for ever.
        if (!m_measuring)
            updateGeometry();
    });
}

void BubbleText::setText(const QString &text) { show(text, std::numeric_limits<qsizetype>::max(), false); }

qsizetype BubbleText::frameBudget() { return qsizetype(std::max(4096.0, s_charsPerMs * kFrameWork)); }

bool BubbleText::show(QStringView text, qsizetype budget, bool growing)
{
    const qsizetype shown = m_text.size();
    bool grows = shown > 0 && text.size() >= shown;
    if (grows && growing) {
        // A reply said to grow: its end where the last piece joined tells, without
        // comparing all of a long text for every piece.
        const qsizetype tail = std::min<qsizetype>(shown, 256);
        grows = text.sliced(shown - tail, tail) == QStringView(m_text).sliced(shown - tail, tail);
    } else if (grows) {
        grows = text.startsWith(m_text);
    }
    if (grows && text.size() == shown)
        return true;
    const qsizetype from = grows ? shown : 0;
    qsizetype length = std::min(text.size() - from, std::max<qsizetype>(budget, 1));
    // Never half a character: a pair of surrogates goes in whole.
    if (from + length < text.size() && text[from + length - 1].isHighSurrogate())
        ++length;
    const QStringView piece = text.sliced(from, length);
    QElapsedTimer took;
    took.start();
    if (grows) {
        const int firstBlock = document()->blockCount() - 1;
        // The cursor stays at the end as text comes: finding the end again would lay the
        // last paragraph out to place it.
        m_end.insertText(piece.toString());
        m_text.append(piece);
        applyLineSpacing(firstBlock);
        measureParagraphs(from);
    } else {
        // A text of its own, never the caller's: a reply that grows where it is kept would
        // otherwise be copied whole for every piece that comes.
        m_text = piece.toString();
        setPlainText(m_text);
        applyLineSpacing(0);
        m_end = QTextCursor(document());
        m_end.movePosition(QTextCursor::End);
        m_widestEarlier = 0;
        m_lastParagraphStart = 0;
        measureParagraphs(0);
    }
    // How fast this machine lays text out, for the next frame's share.
    if (length >= 4096) {
        const double ms = std::max(0.05, double(took.nsecsElapsed()) / 1e6);
        s_charsPerMs = 0.5 * s_charsPerMs + 0.5 * (double(length) / ms);
    }
    updateGeometry();
    return m_text.size() == text.size();
}

void BubbleText::setMeasureLimit(qreal limit)
{
    if (limit == m_limit)
        return;
    const bool wider = limit > m_limit;
    m_limit = limit;
    // A paragraph measured only as far as the old limit may be wider than it.
    if (wider && m_beyondLimit) {
        m_widestEarlier = 0;
        m_lastParagraphStart = 0;
        measureParagraphs(0);
    }
}

void BubbleText::measureParagraphs(qsizetype from)
{
    const QFontMetricsF metrics(font());
    // No character is narrower than this, so a paragraph's first `prefix` characters are
    // at least as wide as the limit.
    const qreal narrowest = std::max(1.0, std::min({metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u' '),
                                                   metrics.horizontalAdvance(u'.')}) / 2);
    const qsizetype prefix = std::isfinite(m_limit) ? qsizetype(std::ceil(m_limit / narrowest)) + 1 : m_text.size();
    const auto width = [&](qsizetype start, qsizetype length) {
        return metrics.horizontalAdvance(QStringView(m_text).sliced(start, std::min(length, prefix)).toString());
    };
    // Only the text from `from` on is new: paragraphs end there, or nowhere.
    qsizetype start = m_lastParagraphStart;
    qsizetype scan = std::max(from, start);
    if (m_widestEarlier < m_limit) {
        for (qsizetype newline = m_text.indexOf(u'\n', scan); newline >= 0 && m_widestEarlier < m_limit;
             newline = m_text.indexOf(u'\n', start)) {
            m_widestEarlier = std::max(m_widestEarlier, width(start, newline - start));
            start = newline + 1;
        }
        scan = std::max(scan, start);
    }
    // Wider than the limit already: only where the last paragraph starts counts.
    if (m_widestEarlier >= m_limit) {
        const qsizetype newline = QStringView(m_text).sliced(scan).lastIndexOf(u'\n');
        if (newline >= 0)
            start = scan + newline + 1;
    }
    m_lastParagraphStart = start;
    m_widest = m_widestEarlier >= m_limit ? m_widestEarlier
                                          : std::max(m_widestEarlier, width(start, m_text.size() - start));
    m_beyondLimit = m_widest >= m_limit;
}

void BubbleText::applyLineSpacing(int fromBlock)
{
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (QTextBlock block = document()->findBlockByNumber(fromBlock); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight)
            continue;
        format.setLineHeight(lineDistance(logicalDpiY()), QTextBlockFormat::LineDistanceHeight);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

void BubbleText::resizeEvent(QResizeEvent *event)
{
    // Only a new width lays the text out anew: the edit would lay all of it out again (and
    // repaint it) for every line a growing reply adds.
    if (event->oldSize().width() == width()) {
        QAbstractScrollArea::resizeEvent(event);
        return;
    }
    QTextEdit::resizeEvent(event);
}

int BubbleText::heightForWidth(int width) const
{
    QTextDocument *doc = document();
    // At the width the text is laid out at (the usual case while a reply streams), the
    // layout already knows; another width lays the whole text out twice.
    if (qFuzzyCompare(doc->textWidth(), qreal(width)))
        return int(std::ceil(doc->size().height()));
    // At its natural width or wider every paragraph is one line; layouts ask this for the
    // size hint on every change, and laying out a long reply twice for it would cost a
    // token more the longer the reply grows.
    const int natural = sizeHint().width();
    // Measured only as far as the limit, the text may be wider than it seems.
    if (width >= natural && !m_beyondLimit) {
        if (doc->textWidth() >= natural)
            return int(std::ceil(doc->size().height()));
        return int(std::ceil(unwrappedHeight()));
    }
    const qreal old = doc->textWidth();
    m_measuring = true;
    doc->setTextWidth(width);
    // The first width a text is ever given, the edit replaces with its own.
    if (!qFuzzyCompare(doc->textWidth(), qreal(width)))
        doc->setTextWidth(width);
    const int height = int(std::ceil(doc->size().height()));
    doc->setTextWidth(old);
    m_measuring = false;
    return height;
}

BubbleText::LineMetrics BubbleText::lineMetrics(const QFont &font, int dpiY)
{
    // Laid out once per font: the probe documents cost more than what they measure.
    static QHash<QString, LineMetrics> known;
    const QString key = font.key() + u'@' + QString::number(dpiY);
    if (auto it = known.constFind(key); it != known.constEnd())
        return *it;
    // One paragraph and two, laid out as a bubble's text is.
    QTextDocument probe;
    probe.setDefaultFont(font);
    probe.setDocumentMargin(0);
    const auto measure = [&](const QString &text) {
        probe.setPlainText(text);
        QTextCursor cursor(&probe);
        cursor.select(QTextCursor::Document);
        QTextBlockFormat format;
        format.setLineHeight(lineDistance(dpiY), QTextBlockFormat::LineDistanceHeight);
        cursor.mergeBlockFormat(format);
        return probe.size().height();
    };
    const qreal one = measure(u"x"_s);
    const qreal line = measure(u"x\nx"_s) - one;
    const LineMetrics metrics{line, one - line};
    known.insert(key, metrics);
    return metrics;
}

qreal BubbleText::unwrappedHeight() const
{
    const LineMetrics metrics = lineMetrics(document()->defaultFont(), logicalDpiY());
    return metrics.base + metrics.line * document()->blockCount();
}

QSize BubbleText::sizeHint() const
{
    // The natural width of the text with one line per paragraph, so a short reply gets a
    // narrow bubble.
    const int ideal = int(std::ceil(m_widest)) + 2;
    return {ideal, int(std::ceil(document()->size().height()))};
}

QSize BubbleText::minimumSizeHint() const { return {40, QFontMetrics(font()).height()}; }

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
    , m_message(message)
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
    // A very long text shows its start now and the rest frame by frame (showMore).
    m_showsWholeText = m_text->show(message.content, BubbleText::frameBudget(), false);
    rebuildAttachments();
}

bool MessageBubble::showMore()
{
    if (m_showsWholeText)
        return true;
    m_showsWholeText = m_text->show(m_message.content, BubbleText::frameBudget(), true);
    place();
    return m_showsWholeText;
}

void MessageBubble::applyRole()
{
    m_look = roleLook(m_message.role);
    m_role->setText(m_look.label);
    setAccessibleName(m_look.label);
    fillTextBackground();
    update();
}

void MessageBubble::fillTextBackground()
{
    // The text fills its own area with the bubble's colour as it shows over the window,
    // so a growing text paints its new lines alone, not the bubble and the window beneath.
    const QColor fill = opaqueOver(m_look.background.resolve(palette()), palette().color(QPalette::Window));
    QWidget *page = m_text->viewport();
    QPalette palette = page->palette();
    if (palette.color(QPalette::Base) == fill && page->autoFillBackground())
        return;
    palette.setColor(QPalette::Base, fill);
    page->setPalette(palette);
    page->setBackgroundRole(QPalette::Base);
    page->setAutoFillBackground(true);
}

void MessageBubble::setMessage(const ChatMessage &message)
{
    if (message == m_message && m_showsWholeText)
        return;
    const bool roleChanged = message.role != m_message.role;
    const bool attachmentsChanged = message.attachments != m_message.attachments;
    m_message = message;
    if (roleChanged)
        applyRole();
    m_showsWholeText = m_text->show(message.content, BubbleText::frameBudget(), false);
    if (attachmentsChanged)
        rebuildAttachments();
    place();
}

bool MessageBubble::grow(const ChatMessage &message)
{
    if (message.id != m_message.id || message.role != m_message.role || message.attachments != m_message.attachments) {
        setMessage(message);
        return m_showsWholeText;
    }
    // The text alone, and not kept here: the model's text then grows where it is, with no
    // copy of it left to make it copy itself.
    m_showsWholeText = m_text->show(message.content, BubbleText::frameBudget(), true);
    place();
    return m_showsWholeText;
}

void MessageBubble::rebuildAttachments()
{
    for (AttachmentChip *chip : std::as_const(m_chips)) {
        m_gridLayout->removeWidget(chip);
        chip->deleteLater();
    }
    m_chips.clear();
    for (const ChatAttachment &attachment : std::as_const(m_message.attachments)) {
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
    , m_lines(BubbleText::lineMetrics(systemFont(14), screenDpiY()))
    , m_label(int(std::ceil(QFontMetricsF(textFont(TextStyle::caption2, QFont::DemiBold)).height())))
{
}

int MessageBubble::Estimate::height(const ChatMessage &message, int width) const
{
    const bool icon = roleLook(message.role).trailing;
    const int inner = std::max(40, width - (icon ? iconSize + kRowSpacing : 0) - kRowSpacing - kSideSpace - 2 * kPaddingX);
    // Each paragraph as many lines as its characters fill at an average width.
    const QString &text = message.content;
    qsizetype lines = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype newline = text.indexOf(u'\n', start);
        const qsizetype length = (newline < 0 ? text.size() : newline) - start;
        lines += std::max<qsizetype>(1, qsizetype(std::ceil(length * m_charWidth / inner)));
        if (newline < 0)
            break;
        start = newline + 1;
    }
    int height = 2 * kPaddingY + m_label + kItemSpacing + int(std::ceil(m_lines.base + m_lines.line * lines));
    if (!message.attachments.isEmpty()) {
        const int columns = std::max(1, (inner + kGridSpacing) / (kGridMinimum + kGridSpacing));
        const int rows = int((message.attachments.size() + columns - 1) / columns);
        height += kItemSpacing + kGridTop + rows * kChipEstimate + (rows - 1) * kGridSpacing;
    }
    return std::max(height, icon ? iconSize : 0);
}

} // namespace tavro
