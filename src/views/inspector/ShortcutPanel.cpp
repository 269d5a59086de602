/*
 * Lists the global shortcuts as key caps with their meaning, above a status line from the model.
 * The rows are labels built once from fixed texts and register no shortcut, so a change to the
 * real key combinations must be repeated here by hand. The status line is the one part bound to
 * the model.
 */
#include "views/inspector/ShortcutPanel.h"

#include "views/components/ElidingLabel.h"
#include "views/inspector/InspectorCards.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SettingsControls.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

ShortcutRow::ShortcutRow(const QString &keys, const QString &text, QWidget *parent)
    : QWidget(parent), m_keys(new ElidingLabel(keys)), m_text(styledText(text, TextStyle::caption, ColorRole::primary,
                                                                           1, QFont::Medium))
{
    // The keys label is made directly and not through styledText, so it gets its font and line
    // limit here.
    m_keys->setFont(monospacedFont(TextStyle::caption, QFont::DemiBold));
    m_keys->setMaximumLines(1);
    auto *cap = new RoundedPanel(ViewColor(ColorRole::windowBackground).opacity(0.9), 6, this);
    // The column is the same window colour, so an edge is what makes the cap read as a key.
    cap->setOutline(ViewColor(ColorRole::separator).opacity(0.7), 1);
    // Adding the label to this layout makes the cap its parent, and the cap belongs to the row, so
    // the row owns both.
    auto *capLayout = new QHBoxLayout(cap);
    capLayout->setContentsMargins(7, 4, 7, 4);
    capLayout->addWidget(m_keys);
    // Fixed both ways holds the cap at its size hint, the label plus 7 on each side and 4 above
    // and below, so the row neither stretches nor squeezes it.
    cap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(cap, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    // Takes the leftover width, which keeps the text next to its cap at the leading edge.
    row->addStretch(1);
}

ShortcutPanel::ShortcutPanel(AppModel &model, QWidget *parent)
    : QWidget(parent), m_bind(&model, this), m_status(styledText({}, TextStyle::caption2, ColorRole::secondary, 2))
{
    setObjectName(u"shortcutPanel"_s);
    // The shell writes the status as it installs the shortcuts, and on every one used.
    m_status->setHoldsAllLines(true);
    QVBoxLayout *column = cardColumn(this, 10);
    column->addLayout(headingRow(styledText(u"Quick access"_s, TextStyle::headline), nullptr, 0,
                                 new SymbolView(u"keyboard"_s, 13, ColorRole::secondary), Qt::AlignVCenter));

    // The keys as their caps read: Ctrl, Alt, the key.
    const std::pair<QString, QString> shortcuts[] = {
        {u"Ctrl Alt Space"_s, u"Talk or stop"_s},
        {u"Ctrl Alt M"_s, u"Open minibar"_s},
        {u"Ctrl Alt L"_s, u"Look at screen"_s},
    };
    for (const auto &[keys, text] : shortcuts) {
        // The panel is the parent and owner. The list just remembers the rows in display order for
        // rows().
        m_rows.append(new ShortcutRow(keys, text, this));
        column->addWidget(m_rows.last());
    }
    m_status->setObjectName(u"shortcutStatus"_s);
    column->addWidget(m_status);
    // The binding's getter keeps this raw pointer, so the model must outlive the panel.
    AppModel *m = &model;
    m_bind.text(m_status, AppModel::Field::shortcutStatus, [m] { return m->shortcutStatus(); });
}

} // namespace tavro
