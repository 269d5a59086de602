#include "views/chat/TranscriptScrollArea.h"

#include "views/components/Shapes.h"
#include "views/components/ViewColor.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QScrollBar>

namespace tavro {

namespace {

// The accent outline over the visible part; clicks pass through it.
class FocusFrame final : public QWidget {
public:
    explicit FocusFrame(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(roleColor(ColorRole::accent, palette()), 2));
        p.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8));
    }
};

} // namespace

TranscriptScrollArea::TranscriptScrollArea(QWidget *parent) : QScrollArea(parent), m_focusFrame(new FocusFrame(this))
{
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(accessibleTitle);
}

void TranscriptScrollArea::focusInEvent(QFocusEvent *event)
{
    QScrollArea::focusInEvent(event);
    // Shown where the keyboard came with Tab; a click on the transcript needs no outline.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
        event->reason() == Qt::ShortcutFocusReason) {
        m_focusFrame->setGeometry(viewport()->geometry());
        m_focusFrame->raise();
        m_focusFrame->show();
    }
}

void TranscriptScrollArea::focusOutEvent(QFocusEvent *event)
{
    QScrollArea::focusOutEvent(event);
    m_focusFrame->hide();
}

void TranscriptScrollArea::keyPressEvent(QKeyEvent *event)
{
    // The arrows and Page Up and Down are the scroll area's own.
    const bool home = event->key() == Qt::Key_Home, end = event->key() == Qt::Key_End;
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    if ((home || end) && (held == Qt::NoModifier || held == Qt::ControlModifier)) {
        event->accept();
        Q_EMIT edgeRequested(home ? Qt::TopEdge : Qt::BottomEdge);
        return;
    }
    QScrollArea::keyPressEvent(event);
}

void TranscriptScrollArea::setContent(QWidget *content)
{
    setWidget(content);
    content->installEventFilter(this);
    fitContent();
}

void TranscriptScrollArea::fitContent()
{
    QWidget *content = widget();
    if (!content)
        return;
    const auto heightAt = [content](int width) {
        const int height = content->heightForWidth(width);
        return height < 0 ? content->sizeHint().height() : height;
    };
    // The scroll bar shows while the content is taller than what the area shows: decided
    // here, where the toolkit would decide a turn of the event loop later, after a first
    // frame laid out without it. Measured at the width the content has (another would lay
    // every long text out again): with the bar, content that fits beside it loses it.
    const QRect area = contentsRect();
    const int current = std::max(viewport()->width(), content->minimumSizeHint().width());
    const bool needsBar = heightAt(current) > area.height();
    const Qt::ScrollBarPolicy policy = needsBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy && !m_fitting) {
        // Lays the viewport out anew at once, which fits the content again.
        m_fitting = true;
        setVerticalScrollBarPolicy(policy);
        m_fitting = false;
    }
    const int width = std::max(viewport()->width(), content->minimumSizeHint().width());
    const int height = heightAt(width);
    // The content fills the viewport at least; its layout gives the rest to its stretch.
    const QSize size(width, std::max(height, viewport()->height()));
    if (content->size() != size)
        content->resize(size);
    // Also where the size stayed: a part above may have changed its height.
    if (QLayout *layout = content->layout())
        layout->activate();
}

bool TranscriptScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // The content's layout changed what it needs.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        fitContent();
    return QScrollArea::eventFilter(watched, event);
}

void TranscriptScrollArea::resizeEvent(QResizeEvent *event)
{
    // Also when the viewport alone changed, as the scroll bar came or went.
    QScrollArea::resizeEvent(event);
    fitContent();
    m_focusFrame->setGeometry(viewport()->geometry());
}

} // namespace tavro
