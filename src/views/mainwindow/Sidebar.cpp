/*
 * Builds the window's left column and passes presses on without acting on them itself. A press on
 * a tab button travels through SidebarButton::clicked to tabChosen, and the highlight moves only
 * when the owner answers with setSelectedTab. Pause and Emergency stop call the chat actions
 * directly. In the other direction, changes in the model reach the status pill and the voice line
 * through the binder.
 */
#include "views/mainwindow/Sidebar.h"

#include "AppModel.h"
#include "views/chat/ChatViewActions.h"
#include "views/chat/ChatViewVoiceState.h"
#include "views/components/ElidingLabel.h"
#include "views/components/IconLabel.h"
#include "views/components/ModelBinder.h"
#include "views/components/RoundedPanel.h"
#include "views/components/StatusPill.h"
#include "views/components/StyledButton.h"
#include "views/components/TavroMiniIcon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

// Wraps a StyledButton that fills the widget, so the press area is the whole row. The object name
// joins "tab-" and the title, as in "tab-Chat".
SidebarButton::SidebarButton(PanelTab tab, bool isSelected, QWidget *parent)
    : QWidget(parent), m_tab(tab), m_button(new StyledButton(toText(tab), panelTabSymbol(tab), ButtonStyle::plain, this))
{
    setObjectName(u"tab-"_s + toText(tab));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    m_button->setFont(systemFont(13, QFont::DemiBold));
    m_button->setFillsWidth(true);
    m_button->setLabelPadding(QMargins(10, 9, 10, 9));
    connect(m_button, &QAbstractButton::clicked, this, &SidebarButton::clicked);
    // Starts from the opposite state so that setSelected does not take its early return and the
    // first colours are applied.
    m_selected = !isSelected;
    setSelected(isSelected);
}

void SidebarButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    m_button->setLabelColor(selected ? ViewColor(NamedColor::white) : ViewColor(ColorRole::primary));
    // An unselected button passes no colour at all, which removes the accent left from an earlier
    // selection.
    m_button->setLabelBackground(selected ? std::optional<ViewColor>(ColorRole::accent) : std::nullopt, 8);
    m_button->update();
}

TavroSidebar::TavroSidebar(AppModel &model, ChatActions &actions, PanelTab selectedTab, QWidget *parent)
    : QWidget(parent), m_selected(selectedTab)
{
    setObjectName(u"sidebar"_s);
    setFixedWidth(columnWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 20, 16, 16);
    column->setSpacing(18);

    auto *brand = new QHBoxLayout;
    brand->setSpacing(10);
    brand->addWidget(new TavroMiniIcon(38, this), 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *title = new ElidingLabel(u"Tavro Agent"_s, this);
    title->setTextStyle(TextStyle::headline, QFont::DemiBold);
    title->setMaximumLines(1);
    auto *subtitle = new ElidingLabel(u"Desktop assistant"_s, this);
    subtitle->setTextStyle(TextStyle::caption);
    subtitle->setTextColor(ColorRole::secondary);
    subtitle->setMaximumLines(1);
    names->addWidget(title);
    names->addWidget(subtitle);
    brand->addLayout(names, 1);
    column->addLayout(brand);

    m_status = new StatusPill(model.status(), this);
    column->addWidget(m_status, 0, Qt::AlignLeft);

    auto *tabs = new QVBoxLayout;
    tabs->setSpacing(5);
    // The loop keeps each button under its tab, so that tabButton and setSelectedTab can find it.
    // The lambda copies the tab, since the loop variable is gone when the press comes.
    for (const PanelTab tab : allCases<PanelTab>()) {
        auto *button = new SidebarButton(tab, tab == selectedTab, this);
        connect(button, &SidebarButton::clicked, this, [this, tab] { Q_EMIT tabChosen(tab); });
        m_buttons.insert(tab, button);
        tabs->addWidget(button);
    }
    column->addLayout(tabs);
    // Takes the spare height, which keeps the tabs at the top and the voice box at the bottom.
    column->addStretch(1);

    auto *box = new RoundedPanel(ViewColor(ColorRole::controlBackground).opacity(0.62), 10, this);
    box->setObjectName(u"voiceBox"_s);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    boxLayout->setSpacing(10);
    // Symbol and text start empty; the voice binding below supplies both.
    m_voiceLine = new IconLabel(QString(), QString(), TextStyle::caption, QFont::Medium, box);
    m_voiceLine->setObjectName(u"voiceLine"_s);
    m_voiceLine->setMaximumLines(1);
    boxLayout->addWidget(m_voiceLine);
    m_pause = new StyledButton(u"Pause"_s, u"pause.fill"_s, ButtonStyle::borderless, box);
    m_pause->setObjectName(u"pauseButton"_s);
    m_pause->setFillsWidth(true);
    boxLayout->addWidget(m_pause);
    m_stop = new StyledButton(u"Emergency stop"_s, u"stop.fill"_s, ButtonStyle::borderedProminent, box);
    m_stop->setObjectName(u"emergencyStopButton"_s);
    m_stop->setRole(ButtonRole::destructive);
    m_stop->setTint(ViewColor(NamedColor::red));
    m_stop->setTextStyle(TextStyle::caption, QFont::DemiBold);
    m_stop->setFillsWidth(true);
    boxLayout->addWidget(m_stop);
    column->addWidget(box);

    // The capture refers to the object passed in, not to the constructor's parameter, so both
    // buttons work as long as that object lives. The sidebar does not own it.
    connect(m_pause, &QAbstractButton::clicked, this, [&actions] { actions.pauseTask(); });
    connect(m_stop, &QAbstractButton::clicked, this, [&actions] { actions.stopAll(); });

    AppModel *m = &model;
    ModelBinder<AppModel> bind(m, this);
    bind.on({AppModel::Field::status}, [this, m] { m_status->setStatus(m->status()); });
    // The voice state decides the symbol and the text, conversation mode just the colour. One
    // handler serves both fields and rewrites all three, so neither change can leave a stale part.
    bind.on({AppModel::Field::voiceTurnState, AppModel::Field::isConversationMode}, [this, m] {
        const VoiceStateLine line = voiceStateLine(m->voiceTurnState());
        m_voiceLine->setSymbol(line.symbol);
        m_voiceLine->setText(line.text);
        m_voiceLine->setColor(m->isConversationMode() ? ColorRole::accent : ColorRole::secondary);
    });
}

// Changes the highlight without emitting tabChosen, so the window can call it in answer to that
// signal without starting a loop.
void TavroSidebar::setSelectedTab(PanelTab tab)
{
    if (m_selected == tab)
        return;
    m_selected = tab;
    // Going from chat to logs, two buttons change; the other five return early in setSelected. The
    // hash's arbitrary order does not matter here.
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setSelected(it.key() == tab);
}

void TavroSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ViewColor(ColorRole::windowBackground).opacity(0.70).resolve(palette()));
}

} // namespace tavro
