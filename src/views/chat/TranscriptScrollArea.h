#pragma once

#include <QScrollArea>

namespace tavro {

// What a TranscriptScrollArea shows: a column as tall as its layout needs at its width.
// Its hint is the size it has: a hint measured at another width would lay out every long
// text again, and the scroll area asks for one on each change of the content.
class TranscriptContent final : public QWidget {
    Q_OBJECT
public:
    explicit TranscriptContent(QWidget *parent = nullptr) : QWidget(parent) {}
    QSize sizeHint() const override { return size(); }
};

// A vertical scroll area whose content is as wide as the viewport and as tall as it needs
// at that width. A resizable QScrollArea asks a content whose height depends on its width
// for a dozen widths near the viewport's on every change, to decide on its scroll bar;
// this one asks once, for the width the content gets. It is one stop for Tab, whatever it
// shows (the keys then scroll it), outlined while it has the keyboard. Home and End, alone
// or with Ctrl, ask for its start and its end: what is there is its content's to know.
class TranscriptScrollArea final : public QScrollArea {
    Q_OBJECT
public:
    static inline const QString accessibleTitle = QStringLiteral("Messages");

    explicit TranscriptScrollArea(QWidget *parent = nullptr);

    // Takes the content; it is sized from then on.
    void setContent(QWidget *content);
    // Sizes the content now, so that its height, the scroll range and what shows agree
    // before anything paints.
    void fitContent();

    // The outline shown while the keyboard is here.
    QWidget *focusFrame() const { return m_focusFrame; }

Q_SIGNALS:
    // Qt::TopEdge for Home, Qt::BottomEdge for End.
    void edgeRequested(Qt::Edge edge);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_fitting = false;
    QWidget *m_focusFrame;
};

} // namespace tavro
