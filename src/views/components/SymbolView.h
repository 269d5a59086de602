#pragma once

#include "views/components/ViewColor.h"

#include <QFont>
#include <QWidget>

namespace tavro {

// One symbol in a colour, drawn at the size a symbol gets next to text of `pointSize`
// ("the symbol at the system font of size 20"), centred in its frame. The frame is the
// glyph box unless a fixed frame is given.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    explicit SymbolView(QWidget *parent = nullptr);
    SymbolView(const QString &name, qreal pointSize, ViewColor color, QWidget *parent = nullptr);

    void setSymbol(const QString &name);
    QString symbol() const { return m_name; }
    void setColor(ViewColor color);
    ViewColor color() const { return m_color; }
    // The size of the text the symbol stands for, scaled like the text styles.
    void setPointSize(qreal pointSize);
    void setWeight(QFont::Weight weight);
    // A fixed frame (points) the symbol is centred in; an empty size drops it.
    void setFrame(QSize frame);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int glyphSide() const;

    QString m_name;
    ViewColor m_color = ColorRole::primary;
    qreal m_pointSize = 13;
    QFont::Weight m_weight = QFont::Normal;
    QSize m_frame;
};

} // namespace tavro
