#pragma once

#include "views/components/RoundedPanel.h"

namespace tavro {

class ElidingLabel;
class SymbolView;

// The placeholder where a list or a plan is empty: a symbol in the accent colour, a title
// and a detail that wraps over as many lines as it needs.
class EmptyStateCard : public RoundedPanel {
    Q_OBJECT
public:
    EmptyStateCard(const QString &systemImage, const QString &title, const QString &detail, QWidget *parent = nullptr);

    void setSystemImage(const QString &systemImage);
    void setTitle(const QString &title);
    void setDetail(const QString &detail);

    SymbolView *symbolView() const { return m_symbol; }
    ElidingLabel *titleLabel() const { return m_title; }
    ElidingLabel *detailLabel() const { return m_detail; }

private:
    SymbolView *m_symbol;
    ElidingLabel *m_title;
    ElidingLabel *m_detail;
};

} // namespace tavro
