#pragma once

#include "platform/Folders.h"

namespace tavro {

// The XDG user folders through QStandardPaths; the temporary folder is QDir::tempPath().
class XdgFolders final : public Folders {
public:
    QString documents() const override;
    QString applicationSupport() const override;
    QString temporary() const override;
};

} // namespace tavro
