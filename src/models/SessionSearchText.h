#pragma once

#include "core/TextUtils.h"

#include <QString>
#include <QStringList>

namespace tavro {

// What the archive search reads of one entry, made once from its text and attachment
// names: the folded search text with a map back to the entry's text, and where the
// characters of each start.
struct SessionSearchText {
    SessionSearchText(QString text, QStringList attachmentNames);

    // Made from exactly these fields (cheap when they are the same shared texts).
    bool isFor(const QString &text, const QStringList &attachmentNames) const
    {
        return sourceText == text && sourceNames == attachmentNames;
    }

    QString sourceText;
    QStringList sourceNames;
    // The text, one space and the names joined with single spaces, folded as a whole.
    text::FoldedText folded;
    text::PositionSet foldedStarts; // character boundaries of folded.text()
    text::PositionSet textStarts;   // character boundaries of sourceText
};

} // namespace tavro
