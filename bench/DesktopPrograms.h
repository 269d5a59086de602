#pragma once

// The desktop applications a benchmark works in: started from the PATH, ended as a session ends them.
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <memory>

namespace tavro::bench {

// The program found on the PATH, started with its output dropped; null when it is not
// installed or did not start.
inline std::unique_ptr<QProcess> startProgram(const QString &program, const QStringList &arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return nullptr;
    auto process = std::make_unique<QProcess>();
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(path, arguments);
    return process->waitForStarted(10000) ? std::move(process) : nullptr;
}

// Asks the program to end, and kills it when it does not.
inline void endProgram(QProcess *process)
{
    if (!process)
        return;
    process->terminate();
    if (!process->waitForFinished(3000))
        process->kill();
    process->waitForFinished(2000);
}

} // namespace tavro::bench
