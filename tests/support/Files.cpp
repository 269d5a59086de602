/*
 * File helpers that report trouble through the running test or a plain fallback value, plus a way
 * to drain a write queue together with the events it causes.
 */
#include "support/Files.h"

#include "core/WriteQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavro::test {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content, const QDateTime &modified)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // The flush brings out errors that buffered writing hides, and it must precede setFileTime(),
    // since a later write would move the modification time again.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.flush()) {
        ADD_FAILURE() << "could not write " << path.toStdString() << ": " << file.errorString().toStdString();
        return;
    }
    if (modified.isValid() && !file.setFileTime(modified, QFileDevice::FileModificationTime))
        ADD_FAILURE() << "could not set the time of " << path.toStdString();
}

unsigned fileMode(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return ~0u;
    return status.st_mode & 07777;
}

void finishWrites()
{
    finishWrites(records::WriteQueue::shared());
}

void finishWrites(records::WriteQueue &queue)
{
    // Outcomes delivered by the first processEvents() may queue new saves; the second round writes
    // those and delivers their outcomes.
    for (int round = 0; round < 2; ++round) {
        queue.finish();
        QCoreApplication::processEvents();
    }
}

} // namespace tavro::test
