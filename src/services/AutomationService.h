#pragma once

#include "models/AutomationError.h"
#include "platform/Workspace.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <expected>

namespace tavro {

// Opens applications by name, and addresses and files with the desktop's default programs.
class AutomationService {
public:
    static inline const QString &chromeIdentifier = Workspace::chromeIdentifier;
    static inline const QString &safariIdentifier = Workspace::safariIdentifier;

    explicit AutomationService(Workspace &workspace, QString homeFolder = {});

    // Well-known browsers by their identifiers, anything else by the name as an
    // identifier, then as an application bundle in the usual application folders. The
    // service must outlive the call.
    QCoro::Task<std::expected<void, AutomationError>> openApplication(QString name);
    // Fail with cannotOpen when the desktop could not open them. The service must outlive
    // the call.
    QCoro::Task<std::expected<void, AutomationError>> openAddress(QUrl url);
    QCoro::Task<std::expected<void, AutomationError>> openFile(QString path);

    // The identifier that a name stands for.
    static QString identifier(const QString &name);
    // The bundle paths tried for a name, in order; none for a name that holds a path separator.
    QStringList bundleCandidates(const QString &name) const;

private:
    Workspace &m_workspace;
    QString m_home;
};

} // namespace tavro
