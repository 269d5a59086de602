#pragma once

#include "core/EnumText.h"

#include <QString>

namespace tavro {

// One openable browser result read from the inspected elements of the front application.
struct BrowserResultCandidate {
    enum class Kind { searchResult, website, document, media, pageControl };

    int id = 0;        // position in the list, from 1
    int elementID = 0; // number of the inspected element to press
    QString title;
    Kind kind = Kind::searchResult;
    bool canOpen = false;

    // "#2 Website: Example Domain"
    QString summary() const;

    bool operator==(const BrowserResultCandidate &) const = default;
};

template <>
struct EnumTexts<BrowserResultCandidate::Kind> {
    static constexpr std::array<std::u16string_view, 5> texts{u"Search result", u"Website", u"Document", u"Media",
                                                              u"Page control"};
};

inline QString BrowserResultCandidate::summary() const
{
    return QStringLiteral("#") + QString::number(id) + QStringLiteral(" ") + toText(kind) + QStringLiteral(": ")
           + title;
}

} // namespace tavro
