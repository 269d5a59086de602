// The shared views: badges, rows, cards, buttons, text styles, colours and every symbol.

#include "Scenes.h"

#include "views/components/AdaptiveGridLayout.h"
#include "views/components/DetailChip.h"
#include "views/components/ElidingLabel.h"
#include "views/components/EmptyStateCard.h"
#include "views/components/Formatters.h"
#include "views/components/HealthRow.h"
#include "views/components/HistoryPill.h"
#include "views/components/IconLabel.h"
#include "views/components/InnerTile.h"
#include "views/components/RiskPill.h"
#include "views/components/SectionHeader.h"
#include "views/components/SettingsCard.h"
#include "views/components/StatusPill.h"
#include "views/components/StyledButton.h"
#include "views/components/SymbolView.h"
#include "views/components/Symbols.h"
#include "views/components/TavroMiniIcon.h"
#include "views/tabs/ScreenFrame.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;

namespace tavro::screens {
namespace {

// Adding a widget to the layout makes the holder its parent, so the widgets passed in belong to
// the row from then on. The holder itself has no parent until the caller adds it somewhere.
QWidget *row(std::initializer_list<QWidget *> widgets, int spacing = 8)
{
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *w : widgets)
        layout->addWidget(w, 0, Qt::AlignVCenter);
    // Takes up the spare width at the end, so the widgets stay together at the start of the row
    // and are not spread out.
    layout->addStretch(1);
    return holder;
}

ElidingLabel *caption(const QString &text)
{
    auto *label = new ElidingLabel(text);
    label->setTextStyle(TextStyle::caption);
    label->setTextColor(ColorRole::secondary);
    return label;
}

// Long on purpose of wrapping: the same text goes into a health row, a detail chip, the empty
// state and the eliding labels, so one can compare how each of them handles more text than fits on
// a line.
const QString kLong = u"Microphone access is needed for dictation and Live Talk. Open the privacy settings, allow "
                      u"Tavro Agent, then come back and test the microphone again from this card."_s;

// Returned without a parent. page() takes it over as a window and deletes it, with everything
// inside, once the picture is taken.
QWidget *componentsPage()
{
    auto *frame = new ScreenFrame;
    frame->addWidget(row({new TavroMiniIcon(38), new TavroMiniIcon(26), new StatusPill(AppStatus::idle),
                          new StatusPill(AppStatus::listening), new StatusPill(AppStatus::working),
                          new StatusPill(AppStatus::waitingForConfirmation)}));
    frame->addWidget(row({new StatusPill(AppStatus::completed), new StatusPill(AppStatus::failed),
                          new StatusPill(AppStatus::paused), new StatusPill(AppStatus::stopped),
                          new RiskPill(AgentTask::RiskLevel::low), new RiskPill(AgentTask::RiskLevel::medium),
                          new RiskPill(AgentTask::RiskLevel::high)}));

    // The section's card is already part of the frame when it comes back, so rows are added to the
    // card and the card is not added again.
    SettingsCard *health = frame->addSection(u"Permission doctor"_s, u"What Tavro can use on this computer."_s);
    health->addWidget(new HealthRow(u"Microphone"_s, u"Ready for dictation."_s, ReadinessItem::State::ready));
    health->addWidget(new HealthRow(u"Speech"_s, kLong, ReadinessItem::State::warning));
    health->addWidget(new HealthRow(u"Accessibility bus"_s, u"Needed for typing and clicks"_s,
                                    ReadinessItem::State::actionNeeded));

    SettingsCard *plan = frame->addSection(u"Plan summary"_s, u"The facts of the latest plan."_s);
    auto *chips = new QWidget;
    // The first two numbers bound a column's width. With nullopt there is no upper bound, so these
    // chips may grow past 160, while the tiles further down must stay between 132 and 190.
    auto *grid = new AdaptiveGridLayout(160, std::nullopt, 8, 8, chips);
    grid->addWidget(new DetailChip(u"Category"_s, u"Browser/search task"_s, u"list.bullet.rectangle"_s));
    grid->addWidget(new DetailChip(u"Expected result"_s, kLong, u"checkmark.seal"_s));
    grid->addWidget(new DetailChip(u"Fallback"_s, u"Ask before acting"_s, u"arrow.triangle.2.circlepath"_s));
    grid->addWidget(new DetailChip(u"Tools"_s, u"browser, search"_s, u"wrench.and.screwdriver"_s));
    plan->addWidget(chips);
    // The last pill gets an empty text, to show what is left of a pill without a label.
    plan->addWidget(row({new HistoryPill(u"Completed"_s, NamedColor::green), new HistoryPill(u"Running"_s, NamedColor::blue),
                         new HistoryPill(u"Waiting"_s, NamedColor::orange), new HistoryPill(u"Failed"_s, NamedColor::red),
                         new HistoryPill(QString(), NamedColor::purple)}));

    SettingsCard *tiles = frame->addSection(u"Skills"_s, u"Tiles in an adaptive grid, 132 to 190 points wide."_s);
    auto *tileHost = new QWidget;
    auto *tileGrid = new AdaptiveGridLayout(132, 190, 10, 10, tileHost);
    const QStringList names{u"magnifyingglass"_s, u"text.bubble"_s, u"shield.lefthalf.filled"_s, u"folder"_s,
                            u"safari"_s, u"waveform"_s, u"speedometer"_s};
    for (const QString &name : names) {
        auto *tile = new InnerTile(0.55);
        // A common least height, so a tile with a short name does not come out lower than the
        // others. The stretch at the end of the body takes the spare height and keeps the contents
        // at the top.
        tile->setMinimumHeight(96);
        // Without an alignment the symbol would be given the full width of the tile; this keeps it
        // at its own size on the leading edge.
        tile->body()->addWidget(new SymbolView(name, 16, ColorRole::accent), 0, Qt::AlignLeading);
        auto *title = new ElidingLabel(name);
        title->setTextStyle(TextStyle::caption, QFont::DemiBold);
        tile->body()->addWidget(title);
        tile->body()->addWidget(caption(u"A short purpose line that may wrap."_s));
        tile->body()->addStretch(1);
        tileGrid->addWidget(tile);
    }
    tiles->addWidget(tileHost);

    frame->addWidget(new EmptyStateCard(u"checklist"_s, u"No active plan yet"_s,
                                        u"Ask Tavro to do something and the plan will appear here. "_s + kLong));
    return frame;
}

QWidget *controlsPage()
{
    auto *frame = new ScreenFrame;
    SettingsCard *buttons = frame->addSection(u"Buttons"_s, u"Every look, with and without symbols."_s);
    // An empty text gives a button with a symbol alone and an empty symbol gives one with text
    // alone, which is how both kinds are made below.
    auto make = [](const QString &text, const QString &symbol, ButtonStyle style) {
        return new StyledButton(text, symbol, style);
    };
    auto *red = make(u"Emergency stop"_s, u"stop.fill"_s, ButtonStyle::borderedProminent);
    red->setTint(ViewColor(NamedColor::red));
    red->setTextStyle(TextStyle::caption, QFont::DemiBold);
    // The role is set apart from the style: this button stays borderless and is only marked as
    // destructive. The red button above gets its colour from a tint and has no such role.
    auto *destructive = make(QString(), u"trash"_s, ButtonStyle::borderless);
    destructive->setRole(ButtonRole::destructive);
    auto *disabled = make(u"Disabled"_s, QString(), ButtonStyle::borderedProminent);
    disabled->setEnabled(false);
    auto *tinted = make(u"Tinted"_s, u"sparkles"_s, ButtonStyle::bordered);
    tinted->setTint(ViewColor(NamedColor::purple));
    buttons->addWidget(row({make(u"Default"_s, QString(), ButtonStyle::automatic), make(u"Cancel"_s, QString(), ButtonStyle::bordered),
                            make(u"Confirm"_s, QString(), ButtonStyle::borderedProminent), tinted, red}));
    buttons->addWidget(row({make(u"Borderless"_s, u"pause.fill"_s, ButtonStyle::borderless),
                            make(u"Plain"_s, u"list.clipboard"_s, ButtonStyle::plain), destructive, disabled,
                            make(QString(), u"play.fill"_s, ButtonStyle::borderless),
                            make(QString(), u"bell.fill"_s, ButtonStyle::borderless),
                            make(QString(), u"bell"_s, ButtonStyle::borderless)}));
    auto *column = new QWidget;
    // As wide as a sidebar. The buttons in this column that fill the width stretch to these 180
    // pixels, so their backgrounds line up whatever the length of their text.
    column->setFixedWidth(180);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(5);
    // Only the first entry is selected, so the picture has one highlighted tab to compare with six
    // plain ones.
    for (auto [title, symbol, selected] : {std::tuple{u"Chat"_s, u"message.fill"_s, true},
                                          std::tuple{u"Tasks"_s, u"checklist"_s, false},
                                          std::tuple{u"Agents"_s, u"sparkles.square.filled.on.square"_s, false},
                                          std::tuple{u"Memory"_s, u"brain.head.profile"_s, false},
                                          std::tuple{u"Settings"_s, u"slider.horizontal.3"_s, false},
                                          std::tuple{u"Safety"_s, u"hand.raised.fill"_s, false},
                                          std::tuple{u"Logs"_s, u"list.clipboard"_s, false}}) {
        auto *tab = make(title, symbol, ButtonStyle::plain);
        tab->setFont(systemFont(13, QFont::DemiBold));
        tab->setFillsWidth(true);
        tab->setLabelPadding(QMargins(10, 9, 10, 9));
        // The optional is spelled out because a colour role and nullopt have no common type for
        // the two branches. An unselected tab gets no background at all, and keeps its usual label
        // colour as well.
        tab->setLabelBackground(selected ? std::optional<ViewColor>(ColorRole::accent) : std::nullopt, 8);
        if (selected)
            tab->setLabelColor(ViewColor(NamedColor::white));
        stack->addWidget(tab);
    }
    auto *pause = make(u"Pause"_s, u"pause.fill"_s, ButtonStyle::borderless);
    pause->setFillsWidth(true);
    stack->addWidget(pause);
    // Has both the red tint and the destructive role, and fills the column, unlike the smaller
    // stop button in the row above.
    auto *stop = make(u"Emergency stop"_s, u"stop.fill"_s, ButtonStyle::borderedProminent);
    stop->setTint(ViewColor(NamedColor::red));
    stop->setRole(ButtonRole::destructive);
    stop->setTextStyle(TextStyle::caption, QFont::DemiBold);
    stop->setFillsWidth(true);
    stack->addWidget(stop);
    auto *suggested = make(u"Open settings"_s, u"slider.horizontal.3"_s, ButtonStyle::plain);
    suggested->setTextStyle(TextStyle::caption, QFont::DemiBold);
    suggested->setFillsWidth(true);
    suggested->setLabelPadding(QMargins(10, 8, 10, 8));
    suggested->setLabelBackground(ViewColor(ColorRole::controlBackground).opacity(0.74), 8);

    auto *styles = new QWidget;
    auto *styleList = new QVBoxLayout(styles);
    styleList->setContentsMargins(0, 0, 0, 0);
    styleList->setSpacing(2);
    // The sizes in these texts are written by hand and do not follow the styles. If a style's size
    // or weight changes, its text here has to be changed too.
    const std::pair<TextStyle, QString> names[] = {
        {TextStyle::largeTitle, u"largeTitle 26"_s}, {TextStyle::title, u"title 22"_s},
        {TextStyle::title2, u"title2 17"_s},         {TextStyle::title3, u"title3 15"_s},
        {TextStyle::headline, u"headline 13 bold"_s}, {TextStyle::body, u"body 13"_s},
        {TextStyle::callout, u"callout 12"_s},       {TextStyle::subheadline, u"subheadline 11"_s},
        {TextStyle::footnote, u"footnote 10"_s},     {TextStyle::caption, u"caption 10"_s},
        {TextStyle::caption2, u"caption2 10 medium"_s}};
    for (const auto &[style, name] : names) {
        auto *label = new ElidingLabel(name);
        label->setTextStyle(style);
        styleList->addWidget(label);
    }
    auto *side = new QWidget;
    auto *sideStack = new QVBoxLayout(side);
    sideStack->setContentsMargins(0, 0, 0, 0);
    sideStack->addWidget(suggested);
    sideStack->addWidget(styles);
    sideStack->addStretch(1);
    // The column and the side stack are passed to row() only now, when both are filled; the 40
    // sets the two groups clearly apart.
    buttons->addWidget(row({column, side}, 40));

    SettingsCard *labels = frame->addSection(u"Eliding labels"_s, u"One, two, three lines, and no limit."_s);
    auto *labelRow = new QWidget;
    auto *labelLayout = new QHBoxLayout(labelRow);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(24);
    // 0 stands for no limit. The text, the style and the width of 240 are the same for all four,
    // so the line limit is the only thing that differs between them.
    for (int lines : {1, 2, 3, 0}) {
        auto *label = new ElidingLabel(kLong);
        label->setTextStyle(TextStyle::caption);
        label->setMaximumLines(lines);
        label->setFixedWidth(240);
        // The labels differ in height, so they are aligned at the top; their first lines then
        // stand level and the point where each one ends is easy to compare.
        labelLayout->addWidget(label, 0, Qt::AlignTop);
    }
    labelLayout->addStretch(1);
    labels->addWidget(labelRow);
    auto *warning = new IconLabel(u"hand.raised.fill"_s, u"Confirmation needed"_s, TextStyle::headline);
    warning->setColor(NamedColor::orange);
    auto *lock = new IconLabel(u"lock.shield.fill"_s, u"Will ask before the final action"_s, TextStyle::caption, QFont::DemiBold);
    lock->setColor(NamedColor::orange);
    labels->addWidget(row({warning, lock}, 24));

    SettingsCard *colours = frame->addSection(u"Colours"_s, u"Named colours, then roles, then backgrounds at opacity."_s);
    auto *swatches = new QWidget;
    auto *swatchRow = new QHBoxLayout(swatches);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    const NamedColor named[] = {NamedColor::green, NamedColor::mint, NamedColor::blue, NamedColor::orange,
                                NamedColor::yellow, NamedColor::red, NamedColor::purple, NamedColor::cyan,
                                NamedColor::indigo, NamedColor::gray, NamedColor::white, NamedColor::black};
    for (NamedColor c : named) {
        auto *swatch = new RoundedPanel(c, 6);
        swatch->setFixedSize(34, 24);
        swatchRow->addWidget(swatch);
    }
    // Each role is wrapped in a ViewColor so that plain roles and those with an opacity can share
    // one list.
    for (ViewColor c : {ViewColor(ColorRole::accent), ViewColor(ColorRole::primary), ViewColor(ColorRole::secondary),
                        ViewColor(ColorRole::windowBackground).opacity(0.62),
                        ViewColor(ColorRole::controlBackground).opacity(0.74)}) {
        auto *swatch = new RoundedPanel(c, 6);
        // Some of these colours are close to the background they lie on, so the outline shows
        // where such a swatch ends. The named colours above are drawn without one.
        swatch->setOutline(ViewColor(ColorRole::separator), 1);
        swatch->setFixedSize(34, 24);
        swatchRow->addWidget(swatch);
    }
    swatchRow->addStretch(1);
    colours->addWidget(swatches);

    // The locale, the time and the time zone are all fixed, so this line reads the same on every
    // computer and on every day.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QDateTime now = QDateTime(QDate(2026, 3, 15), QTime(12, 0), QTimeZone::utc());
    // The relative time is asked for a moment 300 seconds before the fixed time, so it describes
    // five minutes ago.
    colours->addWidget(caption(format::byteCount(1'234'567, us) + u" · "_s + format::abbreviatedDateTime(now, us, QTimeZone::utc())
                               + u" · "_s + format::timeWithSeconds(now, us, QTimeZone::utc()) + u" · "_s
                               + format::relativeShort(now.addSecs(-300), now, us, QTimeZone::utc())));
    return frame;
}

// Every symbol twice: as the icon theme gives it, then as drawn here.
class SymbolSheet : public QWidget {
public:
    // Room for the grid below: at 760 high there are 29 whole rows of 26 pixels, which with 4
    // columns makes 116 symbols. More than that would run off the bottom, so the height must grow
    // with the list.
    SymbolSheet() { setMinimumSize(1200, 760); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), roleColor(ColorRole::windowBackground, palette()));
        p.setRenderHint(QPainter::Antialiasing);
        const QStringList names = symbolNames();
        const int columns = 4, cellW = width() / columns, cellH = 26;
        QFont font = textFont(TextStyle::caption);
        p.setFont(font);
        for (int i = 0; i < names.size(); ++i) {
            // The list is laid out row by row. At a width of 1200 a cell is 300 wide, so symbol 5
            // falls in column 1 of row 1, at x = 308 and y = 32.
            const int x = (i % columns) * cellW + 8, y = (i / columns) * cellH + 6;
            const QString &name = names[i];
            const QColor ink = roleColor(ColorRole::primary, palette());
            paintSymbol(p, QRectF(x, y, 20, 20), name, ink);
            // The image is asked for at the screen's pixel ratio and drawn into 20 by 20 logical
            // pixels, so it stays sharp on a scaled display. It stands 26 to the right of the
            // themed one, which leaves a gap of 6.
            p.drawImage(QRectF(x + 26, y, 20, 20), drawnSymbolImage(name, QSize(20, 20), devicePixelRatioF(), ink));
            // A name in the secondary colour marks a symbol for which there is no theme name.
            p.setPen(symbolThemeName(name).isEmpty() ? roleColor(ColorRole::secondary, palette()) : ink);
            p.drawText(QPointF(x + 54, y + 15), name);
        }
    }
};

// The drawn forms alone, large, to check their shapes.
class DrawnSheet : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), roleColor(ColorRole::windowBackground, palette()));
        const QStringList names = symbolNames();
        // At a width of 1200 a cell is 85 wide, which leaves 22.5 on each side of the glyph. In a
        // row of 64 the glyph runs from 4 to 44 and its name from 46 to 62, so the rows do not
        // touch.
        const int columns = 14, cell = width() / columns, glyph = 40;
        p.setFont(textFont(TextStyle::caption2));
        for (int i = 0; i < names.size(); ++i) {
            const int x = (i % columns) * cell, y = (i / columns) * 64 + 4;
            p.drawImage(QRectF(x + (cell - glyph) / 2.0, y, glyph, glyph),
                        drawnSymbolImage(names[i], QSize(glyph, glyph), devicePixelRatioF(),
                                         roleColor(ColorRole::primary, palette())));
            p.setPen(roleColor(ColorRole::secondary, palette()));
            // The names are often wider than the 81 pixels they have here. Cutting them in the
            // middle keeps the start and the end, which tell similar names apart better than the
            // start alone.
            p.drawText(QRectF(x + 2, y + glyph + 2, cell - 4, 16), Qt::AlignHCenter | Qt::TextSingleLine,
                       QFontMetrics(p.font()).elidedText(names[i], Qt::ElideMiddle, cell - 4));
        }
    }
};

// A page in a real window, as the window manager and the server show it.
QPixmap page(QWidget *widget, const QString &title)
{
    // Takes ownership, so the widget must come from new and have no parent. It is deleted on
    // return, after the picture has been taken.
    std::unique_ptr<QWidget> window(widget);
    window->setWindowTitle(u"Tavro views: "_s + title);
    // Makes the window paint its own background, so the gaps between the cards are filled
    // whichever page is shown.
    window->setAutoFillBackground(true);
    window->resize(1200, 760);
    window->move(20, 20);
    window->show();
    // The picture is read from the screen, so the window has to be placed and painted there first.
    // That takes the window manager and the server some time, hence the longer settle than for a
    // plain grab.
    settle(700);
    return grabFromScreen(*window);
}

} // namespace

QList<Scene> componentScenes()
{
    // Each page is made inside its function, so no widget exists until the scene runs, and running
    // a scene again builds a new page. A new scene needs only an entry here with a function that
    // returns its picture.
    return {
        {u"components"_s, u"badges, health rows, plan chips, tiles and an empty state"_s,
         [] { return page(componentsPage(), u"components"_s); }},
        {u"controls"_s, u"buttons in every look, sidebar tabs, text styles, eliding labels, colours, formats"_s,
         [] { return page(controlsPage(), u"controls"_s); }},
        {u"symbols"_s, u"every symbol as the icon theme gives it and as drawn"_s,
         [] { return page(new SymbolSheet, u"symbols"_s); }},
        {u"drawn-symbols"_s, u"the drawn symbols, large"_s, [] { return page(new DrawnSheet, u"drawn symbols"_s); }},
    };
}

} // namespace tavro::screens
