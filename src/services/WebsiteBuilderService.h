#pragma once

#include "core/Clock.h"
#include "models/AutomationError.h"
#include "models/WebsiteBuildResult.h"
#include "models/WebsiteBuilderError.h"
#include "platform/Workspace.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace tavro {

// The look of a starter website.
struct WebsiteStyle {
    QString name;
    QString eyebrow;
    QString heroCopy;
    QString colorScheme;
    QString ink;
    QString muted;
    QString line;
    QString surface;
    QString accent;
    QString soft;
    QString pageBackground;
    QString sectionBackground;
    QString buttonText;
    int heroRadius = 0;
    QString heroShadow;

    static WebsiteStyle modern();
    static WebsiteStyle dark();
    static WebsiteStyle startup();
    static WebsiteStyle simple();
    // Chosen by words in the request.
    static WebsiteStyle forPrompt(const QString &prompt);

    bool operator==(const WebsiteStyle &) const = default;
};

// Writes a one-page starter website for a request into one fixed folder and opens it.
class WebsiteBuilderService {
public:
    static inline const QString contactAddress = QStringLiteral("hello@example.com");

    // No folder: <Documents>/Tavro Agent/Website Builder.
    WebsiteBuilderService(Workspace &workspace, Clock &clock, std::optional<QString> directory = std::nullopt);

    const QString &directory() const { return m_directory; }
    static QString defaultDirectory();

    // The new files are written whole first. Only then is an earlier set that differs
    // from them moved into a sibling folder named with the build time (so the user's
    // edits are never lost) and the new set moved into place; a build that fails leaves
    // the earlier set where it was. Nothing is opened yet: see openWebsite.
    std::expected<WebsiteBuildResult, WebsiteBuilderError> createWebsite(const QString &prompt);
    // Shows a built site: its folder in the file manager and its page in the browser,
    // both asked for at once. Fails, once both have answered, with the first that the
    // desktop could not open; the site stays built either way.
    QCoro::Task<std::expected<void, AutomationError>> openWebsite(WebsiteBuildResult built);

    static QString html(const QString &prompt, const WebsiteStyle &style);
    static QString css(const WebsiteStyle &style);
    static QString readme(const WebsiteStyle &style);

private:
    // The earlier files moved aside for this build.
    struct Backup {
        QString folder; // empty when nothing had to be kept
        QStringList moved;
        // Moves them back and removes the folder.
        void restore(const QString &directory);
    };
    std::expected<Backup, FileSystemError> keepExistingFiles(const QList<QPair<QString, QByteArray>> &planned);

    Workspace &m_workspace;
    Clock &m_clock;
    QString m_directory;
};

} // namespace tavro
