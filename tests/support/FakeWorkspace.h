/*
 * Stands in for the desktop by answering lookups from containers the test fills and by noting each
 * argument in a list. The lists grow before the outcome is decided, so refused requests show up in
 * them too. A single switch, openSucceeds, decides the result of all the opening and revealing
 * calls.
 */
#pragma once

#include "platform/Workspace.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUrl>

namespace tavro::test {

// A workspace with scripted applications and files that records what it was asked to open.
class FakeWorkspace final : public Workspace {
public:
    QHash<QString, QString> applications; // identifier -> location
    QSet<QString> existingFiles;
    bool openSucceeds = true;
    // What the desktop says when opening an address or a file fails.
    QString openFailure = QStringLiteral("Operation not supported");

    // Mutable because the lookups that fill these two lists are const.
    mutable QStringList locatedIdentifiers;
    mutable QStringList checkedFiles;
    QStringList openedApplications;
    QList<QUrl> openedUrls;
    QStringList openedFiles;
    QStringList revealedFiles;

    // The identifier comes by value, so the coroutine frame holds its own copy and does not depend
    // on the caller's string.
    QCoro::Task<std::optional<QString>> applicationLocation(QString identifier) const override
    {
        locatedIdentifiers.append(identifier);
        const auto it = applications.constFind(identifier);
        if (it == applications.constEnd())
            co_return std::nullopt;
        co_return *it;
    }
    bool fileExists(const QString &path) const override
    {
        checkedFiles.append(path);
        return existingFiles.contains(path);
    }
    bool openApplication(const QString &location) override
    {
        openedApplications.append(location);
        return openSucceeds;
    }
    QCoro::Task<std::expected<void, QString>> openUrl(QUrl url) override
    {
        openedUrls.append(url);
        co_return opened();
    }
    QCoro::Task<std::expected<void, QString>> openFile(QString path) override
    {
        openedFiles.append(path);
        co_return opened();
    }
    QCoro::Task<std::expected<void, QString>> revealFile(QString path) override
    {
        revealedFiles.append(path);
        co_return opened();
    }

private:
    // Turns the switch into the result type of the coroutines; openApplication() returns the bare
    // bool instead, so openFailure never reaches its caller.
    std::expected<void, QString> opened() const
    {
        if (openSucceeds)
            return {};
        return std::unexpected(openFailure);
    }
};

} // namespace tavro::test
