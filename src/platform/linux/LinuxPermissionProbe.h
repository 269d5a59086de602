#pragma once

#include "platform/PermissionProbe.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavro {

// Settings pages from a fixed table of desktop settings tools and their arguments; the
// first installed tool of the pane's rows is started, the current desktop's own first.
// X11 has no screen-capture permission, so there is nothing to ask for.
class LinuxPermissionProbe final : public PermissionProbe {
public:
    struct Launch {
        QString program;
        QStringList arguments;
        // The XDG_CURRENT_DESKTOP name the tool belongs to.
        QString desktop;
        bool operator==(const Launch &) const = default;
    };
    // Starts a program detached with its argument list (never through a shell).
    using Starter = std::function<bool(const QString &program, const QStringList &arguments)>;

    // Without folders the PATH is searched; without a desktop XDG_CURRENT_DESKTOP is read.
    explicit LinuxPermissionProbe(QStringList programFolders = {}, std::optional<QString> currentDesktop = std::nullopt,
                                  Starter starter = nullptr);

    static QList<Launch> launchesFor(Pane pane);

    bool canOpenSettings(Pane pane) const override;
    bool openSettings(Pane pane) override;
    void requestScreenCapture() override {}
    // A source of the sound server; Qt lists none for the monitors of its outputs.
    bool hasMicrophone() const override;

private:
    struct Found {
        QString path;
        QStringList arguments;
    };
    std::optional<Found> find(Pane pane) const;

    QStringList m_folders;
    QStringList m_desktops;
    Starter m_starter;
};

} // namespace tavro
