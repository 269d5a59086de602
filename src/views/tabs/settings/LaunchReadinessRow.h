#pragma once

#include "models/LaunchReadinessItem.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SymbolTextRow.h"

namespace tavro {

class ElidingLabel;
class SymbolView;

// One launch check on a faint rounded tile: its state's symbol, the title with the
// category at the far end, and the detail on at most three lines.
class LaunchReadinessRow : public RoundedPanel {
    Q_OBJECT
public:
    static constexpr int kSymbolWidth = 18;
    static constexpr int kDetailLines = 3;

    explicit LaunchReadinessRow(const LaunchReadinessItem &item, QWidget *parent = nullptr);

    void setItem(const LaunchReadinessItem &item);
    const LaunchReadinessItem &item() const { return m_item; }

    static SymbolLook look(ReadinessItem::State state);

    SymbolView *symbol() const { return m_symbol; }
    ElidingLabel *titleLabel() const { return m_title; }
    ElidingLabel *categoryLabel() const { return m_category; }
    ElidingLabel *detailLabel() const { return m_detail; }

private:
    LaunchReadinessItem m_item;
    SymbolView *m_symbol;
    ElidingLabel *m_title;
    ElidingLabel *m_category;
    ElidingLabel *m_detail;
};

} // namespace tavro
