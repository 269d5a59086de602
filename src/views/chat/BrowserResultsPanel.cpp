/*
 * Shows browser result candidates as rows under a fixed header, and hides the whole panel while
 * the model has none. A change to the candidates field passes the leading part of the list to a
 * keyed row set, which is given one function to read a candidate's key, one to create a row and
 * one to refill it. New and refilled rows both get their text through setCandidate().
 */
#include "views/chat/BrowserResultsPanel.h"

#include "AppModel.h"
#include "views/components/ElidingLabel.h"
#include "views/components/IconLabel.h"
#include "views/components/ModelBinder.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

QString BrowserResultRow::detail(const BrowserResultCandidate &candidate)
{
    return toText(candidate.kind) + u" \u2022 element #"_s + QString::number(candidate.elementID);
}

BrowserResultRow::BrowserResultRow(const BrowserResultCandidate &candidate, QWidget *parent)
    : QWidget(parent), m_number(new ElidingLabel), m_title(new ElidingLabel), m_detail(new ElidingLabel)
{
    m_number->setTextStyle(TextStyle::caption2, QFont::Bold);
    m_number->setTextColor(ColorRole::secondary);
    m_number->setMaximumLines(1);
    // A fixed number column makes titles start at the same x in all rows, whether the number reads
    // #3 or #12.
    m_number->setFixedWidth(26);
    m_title->setTextStyle(TextStyle::caption, QFont::DemiBold);
    m_title->setMaximumLines(1);
    m_detail->setTextStyle(TextStyle::caption2);
    m_detail->setTextColor(ColorRole::secondary);
    m_detail->setMaximumLines(1);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_number, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    // Filling goes through the same method that updates a reused row, so the two can't drift
    // apart. It runs after the labels are created and styled.
    setCandidate(candidate);
}

void BrowserResultRow::setCandidate(const BrowserResultCandidate &candidate)
{
    // The number is the candidate's id, not its place in the list, and differs from the element
    // number in the detail line. A candidate with id 3 and elementID 12 shows "#3" above a detail
    // ending in "element #12".
    setTextIfChanged(m_number, u"#"_s + QString::number(candidate.id));
    setTextIfChanged(m_title, candidate.title);
    setTextIfChanged(m_detail, detail(candidate));
}

BrowserResultsPanel::BrowserResultsPanel(AppModel &model, QWidget *parent)
    : RoundedPanel(ViewColor(ColorRole::controlBackground).opacity(0.72), 10, parent), m_model(model),
      m_list(new QVBoxLayout)
{
    setObjectName(u"browserResults"_s);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->addWidget(new IconLabel(u"list.bullet.rectangle"_s, u"Browser results"_s, TextStyle::caption,
                                    QFont::DemiBold));
    header->addStretch(1);
    stack->addLayout(header);
    m_list->setSpacing(10);
    stack->addLayout(m_list);

    // Must be set before the binding below, whose callback dereferences m_rows. Rows are created
    // with the panel as parent, and their key is the candidate's id.
    m_rows = std::make_unique<KeyedRows<BrowserResultCandidate, int, BrowserResultRow>>(
        m_list, [](const BrowserResultCandidate &c) { return c.id; },
        [this](const BrowserResultCandidate &c) { return new BrowserResultRow(c, this); },
        [](BrowserResultRow *row, const BrowserResultCandidate &c) { row->setCandidate(c); });

    hide();
    ModelBinder<AppModel> bind(&m_model, this);
    bind.on({AppModel::Field::browserCandidates}, [this] {
        const QList<BrowserResultCandidate> &all = m_model.browserCandidates();
        // mid() stops at the end of a shorter list: eight candidates give the first five, two give
        // both, and none gives an empty list to sync.
        m_rows->sync(all.mid(0, kShownResults));
        setVisibleIfChanged(this, !all.isEmpty());
    });
}

BrowserResultsPanel::~BrowserResultsPanel() = default;

} // namespace tavro
