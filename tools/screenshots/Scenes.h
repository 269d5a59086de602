#pragma once

#include <QDir>
#include <QList>
#include <QString>

#include <functional>

class QPixmap;
class QWidget;

namespace tavro {
class AppModel;
class ChatView;
} // namespace tavro

namespace tavro::screens {

// One picture of the program in one state. `draw` builds the state from nothing, so any
// scene can be taken alone, and returns the picture (a null one when it failed).
struct Scene {
    QString name;
    QString description;
    std::function<QPixmap()> draw;
};

// Each file of scenes lists its own; main() puts them together in this order.
QList<Scene> componentScenes();
QList<Scene> shellScenes();
QList<Scene> chatBarScenes();
QList<Scene> mainWindowScenes();
QList<Scene> tabScenes();

// Runs the event loop for `ms` (0: until the posted events are handled), so layouts settle
// and a shown window is mapped and painted before it is grabbed.
void settle(int ms = 0);
// What the screen shows where the window stands (its frame too), for the views whose
// looks depend on the window manager and the server.
QPixmap grabFromScreen(QWidget &window);
// A reply of 50 MB of prose, a paragraph every 2,000 characters or so.
const QString &fiftyMegabyteReply();
// Runs the event loop until the chat's last message shows all its text and the transcript
// stands still.
void untilShownWhole(const AppModel &model, ChatView &chat);

} // namespace tavro::screens
