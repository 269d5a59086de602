#pragma once

#include "platform/SystemSettings.h"

#include <QString>
#include <QStringList>

namespace tavro {

// The privacy panes of the other desktop's settings addresses, opened in the desktop's
// own settings program where one is installed. The program runs detached, with the
// pane as its only argument.
class LinuxSystemSettings final : public SystemSettings {
public:
    static inline const QString programName = QStringLiteral("gnome-control-center");

    // Where the program is looked for; none means the PATH.
    explicit LinuxSystemSettings(QStringList programFolders = {});

    void open(const QUrl &address) override;

    // The settings program's pane for an address; empty when it has none.
    static QString paneFor(const QUrl &address);

private:
    QStringList m_folders;
};

} // namespace tavro
