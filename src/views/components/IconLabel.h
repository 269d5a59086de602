#pragma once

#include "views/components/TextStyle.h"
#include "views/components/ViewColor.h"

#include <QWidget>

#include <optional>

namespace tavro {

class ElidingLabel;
class SymbolView;

// A symbol followed by a text, both in the text's style and colour unless the symbol is
// given a colour of its own; the symbol sits on the first line when the text wraps.
class IconLabel : public QWidget {
    Q_OBJECT
public:
    IconLabel(const QString &symbol, const QString &text, TextStyle style,
              std::optional<QFont::Weight> weight = std::nullopt, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    void setText(const QString &text);
    QString text() const;
    void setColor(ViewColor color);
    void setSymbolColor(ViewColor color);
    void setMaximumLines(int lines);

    ElidingLabel *label() const { return m_label; }
    SymbolView *symbolView() const { return m_symbol; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void fitSymbolToFont();

    SymbolView *m_symbol;
    ElidingLabel *m_label;
    bool m_ownSymbolColor = false;
};

} // namespace tavro
