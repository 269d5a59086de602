#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace tavro::test {

// The whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Writes the whole file, making its folder first, and sets its modification time when
// one is given. A failure fails the test.
void writeFile(const QString &path, const QByteArray &content, const QDateTime &modified = {});

} // namespace tavro::test
