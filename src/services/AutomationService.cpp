/*
 * Resolves a spoken or typed application name to something the workspace can launch, and passes
 * addresses and files to the desktop. An application name is tried as an identifier first and as a
 * bundle path second; the first hit is launched. Each open call is a coroutine that reports
 * failure through its expected result.
 */
#include "services/AutomationService.h"

#include "core/TextUtils.h"

#include <QDir>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcAutomation, "tavro.automation")
}

namespace tavro {

using namespace Qt::Literals::StringLiterals;

// An empty home folder means the current user's own. The workspace is held by reference and must
// outlive the service.
AutomationService::AutomationService(Workspace &workspace, QString homeFolder)
    : m_workspace(workspace)
    , m_home(homeFolder.isEmpty() ? QDir::homePath() : std::move(homeFolder))
{
}

// Compares without regard to case, so "Chrome" and "google chrome" give the same identifier. Any
// other name comes back unchanged, with its case kept.
QString AutomationService::identifier(const QString &name)
{
    const QString lowered = text::lowered(name);
    if (lowered == u"google chrome"_s || lowered == u"chrome"_s)
        return chromeIdentifier;
    if (lowered == u"safari"_s || lowered == u"web browser"_s)
        return safariIdentifier;
    return name;
}

QStringList AutomationService::bundleCandidates(const QString &name) const
{
    // The name is the user's words: it may name a bundle inside these folders, never a
    // path of its own.
    if (name.contains(u'/') || name.contains(QChar(0)))
        return {};
    // "Notes" and "Notes.app" both lead to "/Applications/Notes.app", since the suffix is added
    // only when absent.
    const QString file = name.endsWith(u".app"_s) ? name : name + u".app"_s;
    return {u"/Applications/"_s + file, u"/System/Applications/"_s + file, u"/Applications/Utilities/"_s + file,
            m_home + u"/Applications/"_s + file};
}

// The name is taken by value because the coroutine still reads it after the first suspension, when
// a caller's temporary could be gone.
QCoro::Task<std::expected<void, AutomationError>> AutomationService::openApplication(QString name)
{
    std::optional<QString> location = co_await m_workspace.applicationLocation(identifier(name));
    if (!location) {
        // The fallback searches with the name as given, not with its identifier. A name with a
        // slash yields no candidates, so the loop is skipped and the call ends in appNotFound.
        for (const QString &candidate : bundleCandidates(name)) {
            if (m_workspace.fileExists(candidate)) {
                location = candidate;
                break;
            }
        }
    }
    if (!location)
        co_return std::unexpected(AutomationError::appNotFound(name));
    // Only a missing application fails; a launch that did not start is logged.
    if (!m_workspace.openApplication(*location))
        qCWarning(lcAutomation) << "could not launch" << *location;
    co_return std::expected<void, AutomationError>{};
}

QCoro::Task<std::expected<void, AutomationError>> AutomationService::openAddress(QUrl url)
{
    const auto opened = co_await m_workspace.openUrl(url);
    if (!opened)
        co_return std::unexpected(AutomationError::cannotOpen(url.toString(QUrl::FullyEncoded), opened.error()));
    co_return std::expected<void, AutomationError>{};
}

QCoro::Task<std::expected<void, AutomationError>> AutomationService::openFile(QString path)
{
    const auto opened = co_await m_workspace.openFile(path);
    if (!opened)
        co_return std::unexpected(AutomationError::cannotOpen(path, opened.error()));
    co_return std::expected<void, AutomationError>{};
}

} // namespace tavro
