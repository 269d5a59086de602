#pragma once

// A home of the benchmark's own, stores as a long-used home has them, and main().
#include "AppModel.h"
#include "core/WriteQueue.h"
#include "platform/linux/SettingsDefaults.h"
#include "services/LogStore.h"
#include "services/SessionArchiveStore.h"
#include "services/TaskHistoryStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSettings>

namespace tavro::bench {

using namespace Qt::Literals::StringLiterals;

// Points the user's folders, and the settings file, at a home of the benchmark's own.
inline void useHome(const QString &home)
{
    for (const char *folder : {".config", ".local/share", ".cache", "Documents"})
        QDir(home).mkpath(QString::fromLatin1(folder));
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + u"/.config"_s).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + u"/.local/share"_s).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + u"/.cache"_s).toLocal8Bit());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home + u"/.config"_s);
}

// The environment of a program started in a home of the benchmark's own: its user folders
// there, and a runtime folder of its own (0700) in it.
inline QProcessEnvironment environmentInHome(const QDir &home,
                                             QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
{
    home.mkpath(u"run"_s);
    QFile::setPermissions(home.filePath(u"run"_s),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u".config"_s));
    env.insert(u"XDG_DATA_HOME"_s, home.filePath(u".local/share"_s));
    env.insert(u"XDG_CACHE_HOME"_s, home.filePath(u".cache"_s));
    env.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"run"_s));
    return env;
}

inline QString sentence(int i, int length)
{
    QString text = u"Message %1: "_s.arg(i);
    while (text.size() < length)
        text += u"the assistant opened the project notes and summarised the quarterly budget review. "_s;
    return text.left(length);
}

// The stores as a long-used home has them: a full archive, history and log.
inline void fillStores()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        SettingsDefaults defaults;
        SessionArchiveStore archive(defaults, SessionArchiveStore::kDefaultsKey, SessionArchiveStore::kMaxEntries);
        QList<SessionArchiveEntry> entries;
        for (int i = 0; i < 600; ++i)
            entries.append(SessionArchiveEntry::make(i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user,
                                                     sentence(i, 400), {}, now.addSecs(-i)));
        archive.save(entries);
    }
    const QString folder = LogStore::applicationFolder();
    QList<TaskHistoryEntry> history;
    for (int i = 0; i < 100; ++i)
        history.append(TaskHistoryEntry::planned(
            AgentTask::make(sentence(i, 60), sentence(i, 80), {u"Open"_s}, action::OpenApp{u"Files"_s}),
            now.addSecs(-i)));
    TaskHistoryStore(folder).save(history);
    QList<LocalLogEntry> log;
    for (int i = 0; i < 200; ++i)
        log.append(LocalLogEntry::make(sentence(i, 120), now.addSecs(-i)));
    LogStore(folder).save(log);
    records::WriteQueue::shared().finish();
}

// The main() of a benchmark that runs the application's services.
inline int runBenchmarks(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"TavroAgent"_s);
    QApplication::setOrganizationName(u"Tavro"_s);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace tavro::bench
