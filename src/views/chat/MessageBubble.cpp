#include "views/chat/MessageBubble.h"

#include "views/components/AdaptiveGridLayout.h"
#include "views/components/AttachmentChip.h"
#include "views/components/ElidingLabel.h"
#include "views/components/RoundedPanel.h"
#include "views/components/TavroMiniIcon.h"
#include "views/components/TextStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {
constexpr int kSideSpace = 70;
constexpr qreal kExtraLineSpacing = 2;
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
    viewport()->setAutoFillBackground(false);
    setStyleSheet(u"QTextEdit { background: transparent; }"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] {
        // A height measured at another width is no change of this widget's: telling the
        // layout would have it ask again, for ever.
        if (!m_measuring)
            updateGeometry();
    });
}

void BubbleText::setText(const QString &text)
{
    if (text == m_text)
        return;
    if (!m_text.isEmpty() && text.startsWith(m_text)) {
        const int firstBlock = document()->blockCount() - 1;
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.insertText(text.mid(m_text.size()));
        m_text = text;
        applyLineSpacing(firstBlock);
        measureParagraphs(m_lastParagraphStart);
    } else {
        m_text = text;
        setPlainText(text);
        applyLineSpacing(0);
        m_widestEarlier = 0;
        measureParagraphs(0);
    }
    updateGeometry();
}

void BubbleText::measureParagraphs(qsizetype from)
{
    const QFontMetricsF metrics(font());
    qsizetype start = from;
    for (qsizetype newline = m_text.indexOf(u'\n', start); newline >= 0; newline = m_text.indexOf(u'\n', start)) {
        m_widestEarlier = std::max(m_widestEarlier, metrics.horizontalAdvance(m_text.mid(start, newline - start)));
        start = newline + 1;
    }
    m_lastParagraphStart = start;
    m_widest = std::max(m_widestEarlier, metrics.horizontalAdvance(m_text.mid(start)));
}

void BubbleText::applyLineSpacing(int fromBlock)
{
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (QTextBlock block = document()->findBlockByNumber(fromBlock); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight)
            continue;
        format.setLineHeight(kExtraLineSpacing * logicalDpiY() / 72.0, QTextBlockFormat::LineDistanceHeight);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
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
    if (width >= natural) {
        if (doc->textWidth() >= natural)
            return int(std::ceil(doc->size().height()));
        return int(std::ceil(unwrappedHeight()));
    }
    const qreal old = doc->textWidth();
    m_measuring = true;
    doc->setTextWidth(width);
    const int height = int(std::ceil(doc->size().height()));
    doc->setTextWidth(old);
    m_measuring = false;
    return height;
}

qreal BubbleText::unwrappedHeight() const
{
    if (m_lineHeight < 0) {
        // One paragraph and two, laid out as this text is: the height of a line and what
        // the document adds once.
        QTextDocument probe;
        probe.setDefaultFont(document()->defaultFont());
        probe.setDocumentMargin(document()->documentMargin());
        const auto measure = [&](const QString &text) {
            probe.setPlainText(text);
            QTextCursor cursor(&probe);
            cursor.select(QTextCursor::Document);
            QTextBlockFormat format;
            format.setLineHeight(kExtraLineSpacing * logicalDpiY() / 72.0, QTextBlockFormat::LineDistanceHeight);
            cursor.mergeBlockFormat(format);
            return probe.size().height();
        };
        const qreal one = measure(u"x"_s);
        m_lineHeight = measure(u"x\nx"_s) - one;
        m_heightBase = one - m_lineHeight;
    }
    return m_heightBase + m_lineHeight * document()->blockCount();
}

QSize BubbleText::sizeHint() const
{
    // The natural width of the text with one line per paragraph, so a short reply gets a
    // narrow bubble.
    const int ideal = int(std::ceil(m_widest)) + 2;
    return {ideal, int(std::ceil(document()->size().height()))};
}

QSize BubbleText::minimumSizeHint() const
{
    return {40, QFontMetrics(font()).height()};
}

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
    , m_bubble(new RoundedPanel(this))
    , m_role(new ElidingLabel(m_bubble))
    , m_text(new BubbleText(m_bubble))
    , m_grid(new QWidget(m_bubble))
    , m_gridLayout(new AdaptiveGridLayout(150, std::nullopt, 6, 6, m_grid))
{
    setObjectName(u"messageBubble"_s);
    m_bubble->setObjectName(u"bubble"_s);
    m_bubble->setCornerRadius(10);
    m_bubble->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *content = new QVBoxLayout(m_bubble);
    content->setContentsMargins(12, 10, 12, 10);
    content->setSpacing(5);
    m_role->setTextStyle(TextStyle::caption2, QFont::DemiBold);
    m_role->setTextColor(ColorRole::secondary);
    m_role->setMaximumLines(1);
    content->addWidget(m_role);
    content->addWidget(m_text);
    m_gridLayout->setContentsMargins(0, 4, 0, 0);
    m_grid->setMinimumWidth(150);
    content->addWidget(m_grid);

    applyRole();
    m_text->setText(message.content);
    rebuildAttachments();

    m_textFrame.setSingleShot(true);
    m_textFrame.setInterval(textFrameMs);
    connect(&m_textFrame, &QTimer::timeout, this, [this] {
        if (m_textPending)
            showText();
    });
}

void MessageBubble::showText()
{
    m_textPending = false;
    m_text->setText(m_message.content);
    // Changes within the next frame wait for its end.
    m_textFrame.start();
}

void MessageBubble::applyRole()
{
    const RoleLook look = roleLook(m_message.role);
    m_role->setText(look.label);
    m_bubble->setBackground(look.background);

    delete layout();
    delete m_leading;
    m_leading = nullptr;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The flexible space of at least 70 points takes what the bubble leaves.
    auto *space = new QSpacerItem(kSideSpace, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    if (look.trailing) {
        m_leading = new TavroMiniIcon(26, this);
        row->addWidget(m_leading, 0, Qt::AlignBottom);
        row->addWidget(m_bubble, 0, Qt::AlignBottom);
        row->addSpacerItem(space);
    } else {
        row->addSpacerItem(space);
        row->addWidget(m_bubble, 0, Qt::AlignBottom);
    }
}

void MessageBubble::setMessage(const ChatMessage &message)
{
    if (message == m_message)
        return;
    const bool roleChanged = message.role != m_message.role;
    const bool attachmentsChanged = message.attachments != m_message.attachments;
    m_message = message;
    if (roleChanged)
        applyRole();
    // Only a growing text waits; any other change shows at once.
    const bool grows = message.content.size() > m_text->text().size() && message.content.startsWith(m_text->text());
    if (grows && m_textFrame.isActive())
        m_textPending = true;
    else if (message.content != m_text->text())
        showText();
    if (attachmentsChanged)
        rebuildAttachments();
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

} // namespace tavro
