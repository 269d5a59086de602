#pragma once

#include "views/mainwindow/PanelTab.h"

class QWidget;

namespace tavro {

class AppModel;

// The screen of a management tab, made when the tab is selected (the window discards it
// when another tab is selected). The chat tab's screen is built by the window itself,
// which hands it the workspace and the tab binding; here it gets the plain panel too.
QWidget *makeTabScreen(PanelTab tab, AppModel &model, QWidget *parent);

} // namespace tavro
