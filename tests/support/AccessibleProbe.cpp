/*
 * Runs the current executable again as a child limited to one test, and talks to it over pipes. In
 * the parent, start waits until said finds "ready" in the collected output; in the child, serve
 * prints that word and stays in an event loop. Closing the child's input, as finish does, ends
 * that loop.
 */
#include "support/AccessibleProbe.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace tavro::test {

using namespace Qt::Literals::StringLiterals;

AccessibleProbe::~AccessibleProbe()
{
    finish();
}

bool AccessibleProbe::start(const QString &test, const QList<std::pair<QString, QString>> &variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    for (const auto &[name, value] : variables)
        environment.insert(name, value);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QCoreApplication::applicationFilePath(),
                    {u"--gtest_filter="_s + test, u"--gtest_also_run_disabled_tests"_s});
    return m_process.waitForStarted(10000) && QTest::qWaitFor([&] { return said("ready"); }, 30000);
}

void AccessibleProbe::finish()
{
    // Without a running process the id is 0, and kill would then signal the caller's whole process
    // group.
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process.processId()), SIGCONT);
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

bool AccessibleProbe::said(const char *line)
{
    // Reading drains the pipe, so output is accumulated to keep earlier lines findable.
    m_output += m_process.readAllStandardOutput();
    return m_output.split('\n').contains(QByteArray(line));
}

void AccessibleProbe::serve(const std::function<void()> &onInput)
{
    std::printf("\nready\n");
    std::fflush(stdout);
    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const auto n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (onInput)
            onInput();
        // Zero means end of input, which stays readable, so the notifier is switched off before
        // quitting.
        if (n <= 0) {
            input.setEnabled(false);
            loop.quit();
        }
    });
    loop.exec();
}

} // namespace tavro::test
