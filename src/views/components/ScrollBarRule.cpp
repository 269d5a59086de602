#include "views/components/ScrollBarRule.h"

#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace tavro {

namespace {

class ScrollBarRule final : public QObject {
public:
    explicit ScrollBarRule(QScrollArea *area) : QObject(area), m_area(area)
    {
        area->installEventFilter(this);
        follow(area->widget());
        decide();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only these: the area sends others as it is destroyed.
        const bool areaChanged = watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                                                       event->type() == QEvent::LayoutRequest);
        const bool contentChanged = watched == m_widget && event->type() == QEvent::LayoutRequest;
        if (areaChanged)
            follow(m_area->widget());
        if (areaChanged || contentChanged)
            decide();
        return false;
    }

private:
    void follow(QWidget *content)
    {
        if (content == m_widget)
            return;
        if (m_widget)
            m_widget->removeEventFilter(this);
        m_widget = content;
        if (content)
            content->installEventFilter(this);
    }

    void decide()
    {
        QWidget *content = m_area->widget();
        if (!content || m_deciding)
            return;
        const QRect whole = m_area->contentsRect();
        int height = content->hasHeightForWidth() ? content->heightForWidth(whole.width()) : -1;
        if (height < 0)
            height = content->sizeHint().height();
        height = std::max(height, content->minimumSizeHint().height());
        const Qt::ScrollBarPolicy policy = height > whole.height() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
        if (m_area->verticalScrollBarPolicy() == policy)
            return;
        m_deciding = true;
        m_area->setVerticalScrollBarPolicy(policy);
        m_deciding = false;
    }

    QScrollArea *m_area;
    QPointer<QWidget> m_widget;
    bool m_deciding = false;
};

} // namespace

void showVerticalScrollBarWhenTaller(QScrollArea *area) { new ScrollBarRule(area); }

} // namespace tavro
