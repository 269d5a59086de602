/*
 * Shows the setup checks as rows under a heading with a ready count. A change in a watched model
 * field recomputes the whole list, syncs the rows by check id and rewrites the count, so the rows
 * hold no result that the next run depends on. Nothing here writes to the model.
 */
#include "views/inspector/SetupChecklistPanel.h"

#include "views/components/ElidingLabel.h"
#include "views/inspector/InspectorCards.h"
#include "views/components/SettingsControls.h"
#include "views/inspector/SetupChecklist.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

using F = AppModel::Field;
using State = ReadinessItem::State;

ChecklistRow::ChecklistRow(const ReadinessItem &item, QWidget *parent) : SymbolTextRow(13, 16, 0, parent)
{
    // The readiness checks fill the details in after the window shows: a detail that
    // grows to its second line then moves nothing.
    detailLabel()->setHoldsAllLines(true);
    setItem(item);
}

void ChecklistRow::setItem(const ReadinessItem &item)
{
    // The id "mic" gives the object name "checklist-mic", so a row can be found by its check.
    setObjectName(u"checklist-"_s + item.id);
    setContent(look(item.state), item.title, item.detail);
}

// An item that needs action gets the quiet grey circle through the shared return, while a warning
// stands out in orange.
SymbolLook ChecklistRow::look(State state)
{
    switch (state) {
    case State::ready:
        return {u"checkmark.circle.fill"_s, NamedColor::green};
    case State::warning:
        return {u"exclamationmark.circle.fill"_s, NamedColor::orange};
    case State::actionNeeded:
        break;
    }
    return {u"circle"_s, ColorRole::secondary};
}

SetupChecklistPanel::SetupChecklistPanel(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_bind(&model, this)
    , m_count(styledText({}, TextStyle::caption, ColorRole::secondary, 1, QFont::DemiBold))
{
    setObjectName(u"setupChecklist"_s);
    QVBoxLayout *column = cardColumn(this, 10);
    column->addLayout(
        headingRow(styledText(u"Setup checklist"_s, TextStyle::headline), nullptr, 0, m_count, Qt::AlignVCenter));

    // The 1 equals the single item already in the column, the heading row. The handler below uses
    // the rows, so they are made first.
    m_rows = std::make_unique<KeyedRows<ReadinessItem, QString, ChecklistRow>>(
        column, [](const ReadinessItem &item) { return item.id; },
        [this](const ReadinessItem &item) { return new ChecklistRow(item, this); },
        [](ChecklistRow *row, const ReadinessItem &item) { row->setItem(item); }, 1);

    AppModel *m = &model;
    // These fields must cover everything SetupChecklistInput::of reads. If a value read there had
    // no field here, its row would stay stale until some other field changed.
    m_bind.on({F::providerTestStatus, F::providerConfig, F::microphonePermissionDetail, F::microphonePermissionState,
               F::speechPermissionDetail, F::speechPermissionState, F::computerControlStatus, F::voiceConfig,
               F::voiceAPIKeyStatus},
              [this, m] {
                  // The rows and the count come from the same list, so they cannot disagree: four
                  // ready items read "4/6".
                  const QList<ReadinessItem> items = setupChecklistItems(SetupChecklistInput::of(*m));
                  m_rows->sync(items);
                  // The total is the checklist's fixed six.
                  m_count->setText(QString::number(readyCount(items)) + u"/6"_s);
              });
}

} // namespace tavro
