#pragma once

#include "models/AutomationError.h"
#include "platform/Workspace.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <expected>

namespace tavro {

// Opens applications by name.
class AutomationService {
public:
    static inline const QString chromeIdentifier = QStringLiteral("com.google.Chrome");
    static inline const QString safariIdentifier = QStringLiteral("com.apple.Safari");

    explicit AutomationService(Workspace &workspace, QString homeFolder = {});

    // Well-known browsers by their identifiers, anything else by the name as an
    // identifier, then as an application bundle in the usual application folders. The
    // service must outlive the call.
    QCoro::Task<std::expected<void, AutomationError>> openApplication(QString name);

    // The identifier that a name stands for.
    static QString identifier(const QString &name);
    // The bundle paths tried for a name, in order; none for a name that holds a path separator.
    QStringList bundleCandidates(const QString &name) const;

private:
    Workspace &m_workspace;
    QString m_home;
};

} // namespace tavro
