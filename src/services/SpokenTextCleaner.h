#pragma once

#include <QString>
#include <QStringView>

namespace tavro {

// Turns a reply written for the screen into plain, speakable text of bounded length.
class SpokenTextCleaner {
public:
    SpokenTextCleaner() = delete;

    // The text to speak, never empty. `limit` counts user-perceived characters.
    static QString clean(QStringView text, qsizetype limit);
};

} // namespace tavro
