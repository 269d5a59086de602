// Renders the chat bar's widgets in their states to PNG files, for a look at them.
// Usage: tavro_chatbar_gallery <output folder>

#include "core/Clock.h"
#include "platform/Workspace.h"
#include "views/chatbar/ChatBarAttachmentTray.h"
#include "views/components/ViewColor.h"
#include "views/chatbar/ChatBarIconButton.h"
#include "views/components/ChatBarInputField.h"
#include "views/chatbar/ChatBarMessageBubble.h"
#include "views/chatbar/ChatBarPresenter.h"
#include "views/chatbar/ChatBarPulseIcon.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;

namespace {

// Shows nothing: the gallery only paints.
class NoWorkspace final : public Workspace {
public:
    // Finishes at once with no location, so nothing awaiting it is held up.
    QCoro::Task<std::optional<QString>> applicationLocation(QString) const override { co_return std::nullopt; }
    // The attachments in the gallery have made-up paths, and this answer is the same for all of
    // them.
    bool fileExists(const QString &) const override { return false; }
    bool openApplication(const QString &) override { return false; }
    bool openUrl(const QUrl &) override { return false; }
    bool openFile(const QString &) override { return false; }
    void revealFile(const QString &) override {}
};

// A desktop-like backdrop, so the translucent parts show as they would over other windows.
class Stage final : public QWidget {
public:
    // The margins leave 20 pixels of backdrop around the content. The layout belongs to the widget
    // and goes with it.
    explicit Stage(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->setSpacing(8);
    }
    // The cast holds because the constructor installs a QVBoxLayout; replacing the layout by
    // another kind would break it.
    QVBoxLayout *column() { return static_cast<QVBoxLayout *>(layout()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Runs from the top left corner to the bottom right one of the current size, so the
        // colours stretch with the stage.
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(196, 214, 232));
        g.setColorAt(1, QColor(232, 222, 206));
        p.fillRect(rect(), g);
    }
};

// The command bar as the chat bar view lays it out, to see the buttons and field together.
class CommandBar final : public QWidget {
public:
    // Reads what it needs from the state while building and keeps only the dot's colour. A bar is
    // thus a snapshot: later changes to the state do not reach it, and the state may go once the
    // constructor returns.
    CommandBar(const ChatBarState &state, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        // The painting code repeats the height 54, the icon size 32 and the left margin 14 as
        // numbers, so these have to change together.
        setFixedSize(470, 54);
        // Leaves the area outside the rounded ends clear, so the stage's gradient shows there.
        setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(this);
        // The icon widget is wider than its visible 32 pixels by a glow margin on each side.
        // Taking that margin off here puts the visible icon at x = 14, and the negative spacing
        // after the icon does the same on its right.
        row->setContentsMargins(14 - TavroPulseIcon::glowMargin, 0, 14, 0);
        row->setSpacing(10);
        auto *icon = new TavroPulseIcon(32, this);
        icon->setStatus(state.status);
        row->addWidget(icon);
        row->addSpacing(-TavroPulseIcon::glowMargin);
        const QColor grey = namedColor(NamedColor::black, 0.74);
        row->addWidget(new MiniBarIconButton(u"plus"_s, false, grey, chatbar::attachHelp, this));
        auto *field = new ChatBarInputField(this);
        field->setText(state.typedMessage);
        // The only item with a stretch factor, so the field takes the width the icon and buttons
        // leave over.
        row->addWidget(field, 1);
        // Icon, active flag and help text are all derived from the same state by the chatbar
        // functions, so the button follows the typed text and mode of each sample.
        row->addWidget(new MiniBarIconButton(chatbar::primaryActionIcon(state), chatbar::primaryActionIsActive(state),
                                             namedColor(NamedColor::blue), chatbar::primaryActionHelp(state),
                                             this));
        const chatbar::LiveTalkButton live = chatbar::liveTalkButton(state.isConversationMode);
        row->addWidget(new MiniBarIconButton(live.systemImage, live.isActive, namedColor(live.tint), live.help, this));
        row->addWidget(new MiniBarIconButton(u"arrow.up.left.and.arrow.down.right"_s, false, grey,
                                             chatbar::openFullChatHelp, this));
        row->addWidget(new MiniBarIconButton(u"stop.fill"_s, true, namedColor(NamedColor::red),
                                             chatbar::emergencyStopHelp, this));
        // Worked out once here; the paint event only reads it.
        m_dot = namedColor(chatbar::statusColor(state.status));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(namedColor(NamedColor::black, 0.10), 1));
        p.setBrush(namedColor(NamedColor::white, 0.96));
        // A one-pixel line is centred on its path, so the half-pixel inset keeps it inside the
        // widget and sharp. It makes the 470 x 54 bar a 469 x 53 shape, and half that height,
        // 26.5, as the radius gives fully round ends.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // The status dot over the icon's bottom-right corner.
        const QPointF corner(14 + 32 + 1, (54 - 32) / 2.0 + 32 + 1);
        // The corner works out as x = 14 + 32 + 1 = 47 and y = 11 + 32 + 1 = 44, so the 9-pixel
        // dot covers 38 to 47 across and 35 to 44 down.
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(m_dot);
        p.drawEllipse(QRectF(corner.x() - 9, corner.y() - 9, 9, 9));
    }

private:
    QColor m_dot;
};

// The path is only built, not opened, so no such file has to exist. Each call creates a new id, so
// two calls with the same name give different attachments.
ChatAttachment attachment(const QString &name, ChatAttachment::Kind kind, qint64 bytes)
{
    return {QUuid::createUuid(), QUrl::fromLocalFile(u"/home/user/"_s + name), name, kind, bytes, {}};
}

// The widget is shown, shrunk or grown to what its content asks for, and given a round of events
// so layout and painting are settled before it is grabbed. A failed write is reported on stderr
// and returned as false; a successful one prints the path.
bool save(QWidget &widget, const QString &folder, const QString &name)
{
    widget.show();
    widget.adjustSize();
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(name + u".png"_s);
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    // A spelled-out time instead of the system's, so the bubbles start from the same moment in
    // each run. Like the workspace, the clock is declared before the stages because the widgets
    // are given it and must not outlive it.
    ManualClock clock(QDateTime(QDate(2026, 1, 5), QTime(9, 0, 0, 330), QTimeZone::utc()));
    NoWorkspace workspace;
    bool ok = true;

    // Typing and confirmation are kept apart from the status because the bubble takes them through
    // separate setters and does not get them from the status here.
    struct BubbleCase {
        QString name;
        QString text;
        AppStatus status;
        bool typing;
        bool confirmation;
    };
    const BubbleCase bubbles[] = {
        {u"bubble-reply"_s, u"Paris is the capital of France. It sits on the Seine and has about two million people."_s,
         AppStatus::completed, false, false},
        {u"bubble-typing"_s, u"Thinking about your request"_s, AppStatus::thinking, true, false},
        {u"bubble-confirmation"_s, u"I will type your reply into Mail and press Send. Confirm to go ahead."_s,
         AppStatus::waitingForConfirmation, false, true},
        {u"bubble-long"_s,
         u"Here is a longer answer that keeps going well past what the small bubble can hold, so the third line has "
         "to end early with an ellipsis while the rest waits in the full chat window for you to read."_s,
         AppStatus::failed, false, false},
    };
    for (const BubbleCase &c : bubbles) {
        // A new stage for each case; it owns the bubble through the parent link, so both are gone
        // before the next round.
        Stage stage;
        auto *bubble = new TavroMessageBubble(clock, &stage);
        bubble->setText(c.text);
        bubble->setStatus(c.status);
        bubble->setShowsTyping(c.typing);
        bubble->setHasConfirmation(c.confirmation);
        stage.column()->addWidget(bubble);
        // With &= the save runs even after an earlier failure, so one unwritable picture does not
        // stop the others, while the failure is still remembered.
        ok &= save(stage, folder, c.name);
    }

    {
        Stage stage;
        auto *tray = new MiniAttachmentTray(workspace, &stage);
        // The sizes run from 1 byte to over a billion, so the size labels are seen at very
        // different scales, along with the four attachment kinds.
        tray->setAttachments({attachment(u"beach.jpg"_s, ChatAttachment::Kind::photo, 2'480'000),
                              attachment(u"demo.mov"_s, ChatAttachment::Kind::video, 48'200'000),
                              attachment(u"Quarterly report.pdf"_s, ChatAttachment::Kind::document, 532'000),
                              attachment(u"notes.txt"_s, ChatAttachment::Kind::file, 1),
                              attachment(u"archive.zip"_s, ChatAttachment::Kind::file, 1'234'567'890)});
        stage.column()->addWidget(tray);
        ok &= save(stage, folder, u"tray"_s);
    }

    {
        Stage stage;
        // Left at its defaults, this shows the bar before anything is typed.
        ChatBarState empty;
        ChatBarState typed;
        typed.typedMessage = u"Open the weather site"_s;
        ChatBarState twoLines;
        twoLines.typedMessage = u"Write a short note to the team saying the demo moves to Thursday afternoon"_s;
        twoLines.isConversationMode = true;
        twoLines.status = AppStatus::listening;
        ChatBarState listening;
        listening.isListening = true;
        listening.status = AppStatus::listening;
        // The states are copied into the list, and each bar takes what it needs while it is built,
        // so nothing refers to them after the loop.
        for (const ChatBarState &s : {empty, typed, twoLines, listening})
            stage.column()->addWidget(new CommandBar(s, &stage));
        ok &= save(stage, folder, u"command-bar"_s);
    }

    {
        // The whole bar as it stands while a task waits: bubble, tray and command bar.
        Stage stage;
        // The bubble's widget includes a glow margin beyond its visible shape; taking it off the
        // spacing brings the visible gap below the bubble back to 8.
        stage.column()->setSpacing(8 - TavroMessageBubble::glowMargin);
        auto *bubble = new TavroMessageBubble(clock, &stage);
        bubble->setText(u"I will open example.com in your browser after you confirm."_s);
        bubble->setStatus(AppStatus::waitingForConfirmation);
        bubble->setHasConfirmation(true);
        // Aligning an item keeps it at its own width instead of stretching it across the column.
        stage.column()->addWidget(bubble, 0, Qt::AlignHCenter);
        auto *tray = new MiniAttachmentTray(workspace, &stage);
        tray->setAttachments({attachment(u"beach.jpg"_s, ChatAttachment::Kind::photo, 2'480'000)});
        stage.column()->addWidget(tray, 0, Qt::AlignHCenter);
        ChatBarState state;
        state.status = AppStatus::waitingForConfirmation;
        // The bar's state needs the attachment as well as the tray, since the command bar works
        // only from the state it is given.
        state.pendingAttachments = {attachment(u"beach.jpg"_s, ChatAttachment::Kind::photo, 2'480'000)};
        stage.column()->addWidget(new CommandBar(state, &stage), 0, Qt::AlignHCenter);
        ok &= save(stage, folder, u"chat-bar"_s);
    }
    // Any failed picture gives 1, which differs from the 2 returned for a missing argument.
    return ok ? 0 : 1;
}
