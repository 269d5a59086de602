#pragma once

// The services started in a home of the benchmark's own, and the main window as a returning
// user has it, on its chat.
#include "AppModel.h"
#include "AppServices.h"
#include "BenchHome.h"
#include "TranscriptBench.h"
#include "views/chat/ChatView.h"
#include "views/mainwindow/ChatPanelView.h"
#include "windows/ChatWindowController.h"

#include <QTemporaryDir>

#include <QCoroTask>

namespace tavro::bench {

struct StartedServices {
    StartedServices() { QCoro::waitFor(services.start()); }
    QTemporaryDir home;
    bool homeUsed = (useHome(home.path()), true);
    AppServices services;
};

struct MainWindowChat {
    MainWindowChat()
    {
        model.setHasCompletedOnboarding(true);
        window.panel()->show();
        serveFor(300);
        chat = qobject_cast<ChatView *>(window.view()->screen());
    }
    StartedServices started;
    AppModel &model = started.services.model();
    ChatWindowController window{model, started.services.workspace()};
    // None when the window shows no chat.
    ChatView *chat = nullptr;
};

} // namespace tavro::bench
