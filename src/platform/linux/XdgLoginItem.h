#pragma once

#include "platform/LoginItem.h"

#include <QString>

namespace tavro {

// The login item as an XDG autostart entry: <config>/autostart/<file name>, written
// through a temporary file and a rename.
class XdgLoginItem final : public LoginItem {
public:
    static inline const QString defaultFileName = QStringLiteral("org.tavro.TavroAgent.desktop");

    // Defaults: this program, $XDG_CONFIG_HOME/autostart (else ~/.config/autostart).
    explicit XdgLoginItem(QString executable = {}, QString autostartFolder = {},
                          QString fileName = defaultFileName);

    LoginItemStatus status() const override;
    std::expected<void, LoginItemError> registerItem() override;
    std::expected<void, LoginItemError> unregisterItem() override;

    QString entryPath() const;
    // The entry's text for an executable.
    static QByteArray entryContent(const QString &executable);
    // One argument of an Exec line, quoted and escaped as desktop entries require.
    static QString execArgument(const QString &argument);

private:
    QString m_executable;
    QString m_folder;
    QString m_fileName;
};

} // namespace tavro
