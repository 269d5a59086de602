#pragma once

#include "platform/Folders.h"

#include <QTemporaryDir>

namespace tavro::test {

// Documents, application data and temporary folders inside one fresh temporary folder,
// removed afterwards. A test may clear one to stand for a platform that names none.
class TempFolders final : public Folders {
public:
    TempFolders();

    QString documentsFolder;
    QString applicationSupportFolder;
    QString temporaryFolder;

    QString documents() const override { return documentsFolder; }
    QString applicationSupport() const override { return applicationSupportFolder; }
    QString temporary() const override { return temporaryFolder; }

    QString root() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
};

} // namespace tavro::test
