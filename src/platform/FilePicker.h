#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

namespace tavro {

// The desktop's dialog for choosing files to open.
class FilePicker {
public:
    struct Options {
        QString title;
        // The text of the confirming button.
        QString prompt;
        bool allowsMultipleSelection = true;
        // Folders cannot be chosen.
        bool filesOnly = true;
        // Links are followed to the files they point at.
        bool resolvesAliases = true;
        bool operator==(const Options &) const = default;
    };

    virtual ~FilePicker() = default;

    // Shows the dialog without blocking the event loop; the chosen files as local file
    // addresses, in the dialog's order, or an empty list when the user cancels.
    virtual QCoro::Task<QList<QUrl>> chooseFiles(Options options) = 0;
};

} // namespace tavro
