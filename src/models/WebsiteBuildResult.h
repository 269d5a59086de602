#pragma once

#include <QString>

namespace tavro {

// Where a starter website was written.
struct WebsiteBuildResult {
    QString directory;
    QString indexFile;

    bool operator==(const WebsiteBuildResult &) const = default;
};

} // namespace tavro
