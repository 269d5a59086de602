#pragma once

#include "core/Clock.h"
#include "models/WebsiteBuildResult.h"
#include "models/WebsiteBuilderError.h"
#include "platform/Workspace.h"

#include <QString>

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

    // Before the three files are replaced, a set that differs from what this build
    // writes is moved into a sibling folder named with the build time, so the user's
    // edits are never lost.
    std::expected<WebsiteBuildResult, WebsiteBuilderError> createWebsite(const QString &prompt);

    static QString html(const QString &prompt, const WebsiteStyle &style);
    static QString css(const WebsiteStyle &style);
    static QString readme(const WebsiteStyle &style);

private:
    std::expected<void, FileSystemError> keepExistingFiles(const QList<QPair<QString, QByteArray>> &planned);

    Workspace &m_workspace;
    Clock &m_clock;
    QString m_directory;
};

} // namespace tavro
