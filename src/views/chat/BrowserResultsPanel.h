/*
 * Declares a row widget for one browser result and the panel that holds such rows. The panel reads
 * candidates from the model and keeps its rows in a keyed set, so a row is looked up by candidate
 * id rather than by position. The row's label accessors hand out pointers to its own widgets.
 */
#pragma once

#include "models/BrowserResultCandidate.h"
#include "views/components/KeyedRows.h"
#include "views/components/RoundedPanel.h"

#include <memory>

class QVBoxLayout;

namespace tavro {

class AppModel;
class ElidingLabel;

// One numbered browser result, for display only.
class BrowserResultRow final : public QWidget {
    Q_OBJECT
public:
    explicit BrowserResultRow(const BrowserResultCandidate &candidate, QWidget *parent = nullptr);

    void setCandidate(const BrowserResultCandidate &candidate);
    ElidingLabel *numberLabel() const { return m_number; }
    ElidingLabel *titleLabel() const { return m_title; }
    ElidingLabel *detailLabel() const { return m_detail; }

    // "Page control • element #12"
    static QString detail(const BrowserResultCandidate &candidate);

private:
    ElidingLabel *m_number;
    ElidingLabel *m_title;
    ElidingLabel *m_detail;
};

// The first five results of the last browser inspection; nothing while there are none.
class BrowserResultsPanel final : public RoundedPanel {
    Q_OBJECT
public:
    static constexpr int kShownResults = 5;

    explicit BrowserResultsPanel(AppModel &model, QWidget *parent = nullptr);
    ~BrowserResultsPanel() override;

    // Both accessors dereference m_rows, which the constructor fills before it returns.
    QList<int> rowOrder() const { return m_rows->keys(); }
    BrowserResultRow *row(int id) const { return m_rows->row(id); }

private:
    // Held by reference and read again on later changes, so the model must outlive the panel.
    AppModel &m_model;
    QVBoxLayout *m_list;
    std::unique_ptr<KeyedRows<BrowserResultCandidate, int, BrowserResultRow>> m_rows;
};

} // namespace tavro
