#pragma once

#include "views/components/ViewColor.h"

#include <QString>
#include <QWidget>

namespace tavro {

class ElidingLabel;
class SymbolView;

// A state's symbol and colour, as a row shows them.
struct SymbolLook {
    QString symbol;
    ViewColor color;
};

// A status line of the inspector: a state symbol in a fixed column, then a semibold
// caption title over a secondary caption-2 detail of at most two lines.
class SymbolTextRow : public QWidget {
    Q_OBJECT
public:
    // `titleLines` 0 lets the title wrap freely.
    SymbolTextRow(qreal symbolPointSize, int symbolColumnWidth, int titleLines, QWidget *parent = nullptr);

    void setContent(const SymbolLook &look, const QString &title, const QString &detail);

    SymbolView *symbol() const { return m_symbol; }
    ElidingLabel *titleLabel() const { return m_title; }
    ElidingLabel *detailLabel() const { return m_detail; }

private:
    SymbolView *m_symbol;
    ElidingLabel *m_title;
    ElidingLabel *m_detail;
};

} // namespace tavro
