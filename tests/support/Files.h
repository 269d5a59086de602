#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace tavro::records {
class WriteQueue;
}

namespace tavro::test {

// The whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Writes the whole file, making its folder first, and sets its modification time when
// one is given. A failure fails the test.
void writeFile(const QString &path, const QByteArray &content, const QDateTime &modified = {});

// The permission bits of the file or folder (links not followed); ~0 when it is not there.
unsigned fileMode(const QString &path);

// Returns once the write queue has written every file handed to it, the outcomes have
// reached their callers on this thread, and what those callers saved in turn is written.
void finishWrites();
// The same for a queue of the test's own.
void finishWrites(records::WriteQueue &queue);

} // namespace tavro::test
