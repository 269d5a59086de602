#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <expected>
#include <memory>

class QLocalServer;
class QLockFile;

namespace tavro {

class CancelToken;
class Clock;

// One running program per user session. The first start owns the name `name` on the session
// bus and answers the freedesktop Application interface's Activate there; where no session
// bus answers, it holds the lock file `name`.lock in the runtime folder and answers on the
// local socket beside it. A later start finds the first and asks it to show itself.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        // This process is the session's instance.
        first,
        // Another process is; ask it with activateFirst() and end.
        another,
    };

    // Waits on `clock` when given (it must outlive the instance), else on the system clock.
    explicit SingleInstance(QString name, Clock *clock = nullptr, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Claims the session's instance. A claim that cannot be made (a bus that refuses, a
    // runtime folder that cannot be written) is logged and counts as first, so the program
    // still starts.
    QCoro::Task<Claim> claim();
    // Asks the first instance to show itself, waiting at most `answerTime`; the error says
    // in plain words why it did not answer.
    QCoro::Task<std::expected<void, QString>> activateFirst();
    static constexpr std::chrono::milliseconds answerTime{10'000};

    // The path of the session bus object and its interface.
    static QString objectPath(const QString &name);
    static constexpr const char *applicationInterface = "org.freedesktop.Application";

Q_SIGNALS:
    // A later start asked this instance to show itself.
    void activationRequested();

private:
    Claim claimLockFile();
    QCoro::Task<std::expected<void, QString>> activateOnBus();
    // Tries the socket again while the first instance, still starting, has not made it,
    // until `givenUp`.
    QCoro::Task<std::expected<void, QString>> activateOverSocket(CancelToken givenUp);
    // Whether the first instance's lock is free now.
    bool firstHasEnded();
    void listenOnSocket();

    QString m_name;
    std::unique_ptr<Clock> m_ownClock;
    Clock *m_clock;
    // Whether the session's instance is found on the bus rather than by the lock file.
    bool m_onBus = false;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    std::unique_ptr<QObject> m_busObject;
};

} // namespace tavro
