#pragma once

#include "models/LocalLogEntry.h"
#include "views/components/TextSelection.h"

#include <QClipboard>
#include <QFont>
#include <QString>
#include <QStaticText>
#include <QTextLayout>
#include <QTimeZone>
#include <QWidget>

namespace tavro {

// One line of the action log: its time of day in a fixed column, the message wrapping
// beside it, and a divider below. The row is one widget that lays its message out once
// per width and draws it, so a log of many lines stays cheap to build and to shift; the
// message can still be selected with the mouse and copied.
class LogsEntryRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTimeWidth = 82;
    static constexpr int kColumnSpacing = 10;
    static constexpr int kDividerSpacing = 8;
    static constexpr qreal kDividerOpacity = 0.45;

    // Times are shown in `zone`; a screen of many rows looks the zone up once for all.
    explicit LogsEntryRow(const LocalLogEntry &entry, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                          QWidget *parent = nullptr);

    void setEntry(const LocalLogEntry &entry);

    // The time as shown (cut with an ellipsis should it not fit its column) and the message.
    QString timeText() const;
    QString message() const { return m_message; }
    // Where each stands at the row's current width.
    QRect timeRect() const;
    QRect messageRect() const;
    QRect dividerRect() const;
    // The message as wrapped at the row's current width, one text per line.
    QStringList messageLines() const;

    QString selectedText() const;
    void selectAll();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int messageWidthAt(int width) const;
    int lineRowHeight(int messageHeight) const;
    int messageHeightAt(int messageWidth) const;
    void layOut(int messageWidth) const;
    int positionAt(const QPoint &point) const;
    void select(int anchor, int cursor);
    void copyTo(QClipboard::Mode mode) const;
    void textChanged();
    void prepareTime() const;

    QTimeZone m_zone;
    QString m_time;
    // Cut to its column and laid out when first drawn or asked for, not for every row made.
    mutable QString m_timeShown;
    mutable QStaticText m_timeText;
    mutable bool m_timePrepared = false;
    QString m_message;
    QFont m_timeFont;
    QFont m_messageFont;
    QString m_fontKey;
    mutable QTextLayout m_layout;
    mutable int m_laidWidth = -1;
    mutable int m_laidHeight = 0;
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
    int m_anchor = 0;
    int m_cursor = 0;
    bool m_dragging = false;
    selection::TripleClick m_tripleClick;
};

} // namespace tavro
