/*
 * Redirects this process's environment to a temporary home and undoes that in the destructor. Old
 * values are saved before the first change, so nested instances must end in reverse order.
 */
#include "support/TempHome.h"

#include <QDir>
#include <QStandardPaths>

namespace tavro::test {

namespace {
// A variable the constructor sets must be listed here, or it would still name the removed folder
// afterwards.
const char *const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"};
}

TempHome::TempHome()
{
    // In test mode QStandardPaths ignores the XDG variables set below.
    QStandardPaths::setTestModeEnabled(false);
    for (const char *name : kVariables)
        m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    const QString home = m_dir.path();
    QDir(home).mkpath(QStringLiteral(".config"));
    QDir(home).mkpath(QStringLiteral(".local/share"));
    QDir(home).mkpath(QStringLiteral(".cache"));
    QDir(home).mkpath(QStringLiteral("Documents"));
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toLocal8Bit());
    qputenv("XDG_DOCUMENTS_DIR", (home + QStringLiteral("/Documents")).toLocal8Bit());
}

TempHome::~TempHome()
{
    for (const Saved &s : m_saved) {
        // Unset and empty differ to some readers, so a variable that was absent is removed again.
        if (s.wasSet)
            qputenv(s.name, s.value);
        else
            qunsetenv(s.name);
    }
}

} // namespace tavro::test
