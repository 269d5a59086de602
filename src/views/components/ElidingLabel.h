#pragma once

#include "views/components/TextStyle.h"
#include "views/components/ViewColor.h"

#include <QHash>
#include <QWidget>

#include <optional>

namespace tavro {

// A text that wraps at word boundaries (anywhere inside a word too long for a line) and,
// past its maximum number of lines, ends its last line with an ellipsis. With a maximum of
// 0 it wraps over as many lines as it needs; with 1 it is one eliding line.
class ElidingLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget *parent = nullptr);
    explicit ElidingLabel(const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }

    void setMaximumLines(int lines);
    int maximumLines() const { return m_maxLines; }
    // Takes the height of its maximum number of lines whatever its text, so that a text
    // that changes in place (a status learnt later) never moves what is around it.
    void setHoldsAllLines(bool holds);

    void setTextStyle(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
    void setTextColor(ViewColor color);
    ViewColor textColor() const { return m_color; }

    // Points added between lines.
    void setExtraLineSpacing(qreal points);

    // Horizontal placement of each line.
    void setAlignment(Qt::Alignment alignment);

    // What the label shows at its current width.
    QStringList visibleLines() const;
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Lines {
        QStringList lines;
        bool elided = false;
    };
    Lines layoutAt(int width) const;
    int heightOf(int lineCount) const;
    void textChanged();

    QString m_text;
    int m_maxLines = 0;
    bool m_holdsLines = false;
    ViewColor m_color = ColorRole::primary;
    qreal m_extraSpacing = 0;
    Qt::Alignment m_alignment = Qt::AlignLeading;
    mutable QHash<int, Lines> m_layouts;
    mutable std::optional<QSize> m_sizeHint;
};

} // namespace tavro
