/*
 * Fills the members in their declaration order, which matters: folded reads both sources, and the
 * boundary sets read folded and sourceText.
 */
#include "models/SessionSearchText.h"

namespace tavro {

// For example, "Hi" with the names a.txt and b.txt is folded from "Hi a.txt b.txt"; without names
// the space after the text stays.
SessionSearchText::SessionSearchText(QString text, QStringList attachmentNames)
    : sourceText(std::move(text))
    , sourceNames(std::move(attachmentNames))
    , folded(QString(sourceText + u' ' + sourceNames.join(u' ')))
    , foldedStarts(text::graphemeBoundarySet(folded.text()))
    , textStarts(text::graphemeBoundarySet(sourceText))
{
}

} // namespace tavro
