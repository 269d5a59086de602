/*
 * Takes candidate addresses from a drop's URL list, or from its text when that list is empty, and
 * keeps the existing local files in their order.
 */
#include "views/components/DroppedFiles.h"

#include <QFileInfo>
#include <QMimeData>

namespace tavro {

QList<QUrl> droppedFiles(const QMimeData &data)
{
    QList<QUrl> candidates = data.urls();
    if (candidates.isEmpty() && data.hasText()) {
        for (const QString &line : data.text().split(u'\n', Qt::SkipEmptyParts)) {
            const QString text = line.trimmed();
            // A leading slash marks a plain path, in which % and # are ordinary characters; other
            // lines must parse strictly as addresses.
            const QUrl url = text.startsWith(u'/') ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::StrictMode);
            if (url.isValid())
                candidates.append(url);
        }
    }
    QList<QUrl> files;
    for (const QUrl &url : std::as_const(candidates)) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (info.exists() && info.isFile())
            files.append(url);
    }
    return files;
}

} // namespace tavro
