/*
 * Extracts the text of a PDF page by page with Poppler and logs why a document was turned down.
 */
#include "platform/linux/PopplerPdfText.h"

#include <poppler-qt6.h>

#include <QLoggingCategory>
#include <QRectF>
#include <QStringList>

namespace tavro {

namespace {
Q_LOGGING_CATEGORY(lcPdf, "tavro.pdf")
}

std::optional<QString> popplerPdfText(const QString &path)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document) {
        qCInfo(lcPdf) << "could not open PDF" << path;
        return std::nullopt;
    }
    if (document->isLocked()) {
        qCInfo(lcPdf) << "PDF is locked" << path;
        return std::nullopt;
    }
    QStringList pages;
    for (int i = 0; i < document->numPages(); ++i) {
        const std::unique_ptr<Poppler::Page> page = document->page(i);
        // A page that fails to load is skipped, while a page without text still adds an empty
        // string.
        if (page)
            pages.append(page->text(QRectF()));
    }
    // Reached when no page loaded at all.
    if (pages.isEmpty())
        return std::nullopt;
    return pages.join(QLatin1Char('\n'));
}

} // namespace tavro
