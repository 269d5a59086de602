// The module of the PDF reader: Poppler and its libraries load with it.
#include "platform/linux/PopplerPdfText.h"
#include "platform/linux/modules/ModuleEntryPoints.h"

extern "C" __attribute__((visibility("default"))) bool tavro_pdf_text(const QString *path, QString *text)
{
    std::optional<QString> read = tavro::popplerPdfText(*path);
    if (!read)
        return false;
    *text = std::move(*read);
    return true;
}

static_assert(std::is_same_v<decltype(tavro_pdf_text), tavro::modules::PdfText>);
