#include "views/chat/TranscriptScrollArea.h"

#include <QEvent>
#include <QLayout>

namespace tavro {

TranscriptScrollArea::TranscriptScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    const int width = std::max(viewport()->width(), content->minimumSizeHint().width());
    int height = content->heightForWidth(width);
    if (height < 0)
        height = content->sizeHint().height();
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
}

} // namespace tavro
