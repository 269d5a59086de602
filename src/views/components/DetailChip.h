#pragma once

#include "views/components/RoundedPanel.h"

namespace tavro {

class ElidingLabel;
class SymbolView;

// A labelled value (a fact of a plan): a symbol in the accent colour beside the title
// over the value, which stays on one line and is cut with an ellipsis when longer.
class DetailChip : public RoundedPanel {
    Q_OBJECT
public:
    DetailChip(const QString &title, const QString &value, const QString &systemImage, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setValue(const QString &value);
    void setSystemImage(const QString &systemImage);

    ElidingLabel *titleLabel() const { return m_title; }
    ElidingLabel *valueLabel() const { return m_value; }
    SymbolView *symbolView() const { return m_symbol; }

private:
    SymbolView *m_symbol;
    ElidingLabel *m_title;
    ElidingLabel *m_value;
};

} // namespace tavro
