#pragma once

#include "support/PrivateBus.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace tavro::test {

// A user session for the built program: a home and a runtime folder of its own, and either
// no session bus or a private one. Without `onDisplay` it runs on the offscreen platform.
class ProgramSession {
public:
    // No bus at all ("disabled:"), a private one, or an address where none answers.
    enum class Bus { none, own, unreachable };
    explicit ProgramSession(Bus bus, bool onDisplay = false);
    ~ProgramSession();

    bool busRuns() const;
    // The private bus's address; empty without one.
    QString busAddress() const;
    QProcessEnvironment environment() const;
    // The action log's messages, newest first.
    QStringList logMessages() const;

private:
    QTemporaryDir m_home;
    std::unique_ptr<PrivateBus> m_bus;
    bool m_unreachableBus;
    bool m_onDisplay;
};

// One start of the built program (beside the test folder, or where TAVRO_EXECUTABLE says)
// in a session. The program reports itself; nothing here waits on a timer of its own.
class ProgramRun {
public:
    static QString programPath();
    static bool programBuilt();

    explicit ProgramRun(const ProgramSession &session);
    ~ProgramRun();

    // Waits until the output holds `line`; false when the program ended first.
    bool waitFor(QByteArrayView line);
    // Waits for the end; false when it did not end or crashed.
    bool waitForEnd();
    void signal(int number);

    qint64 processId() const { return m_process.processId(); }
    int exitCode() const { return m_process.exitCode(); }
    const QByteArray &output() const { return m_output; }
    std::string text() const { return m_output.toStdString(); }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace tavro::test
