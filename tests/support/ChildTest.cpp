/*
 * Runs the current test binary again as a child process and judges it by its exit code and printed
 * summary.
 */
#include "support/ChildTest.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace tavro::test {

void expectChildTestPasses(const QString &filter, const QProcessEnvironment &environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    const bool finished = child.waitForFinished(60000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    ASSERT_TRUE(finished) << output.constData();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    // The exit code alone is not enough: a filter that matches nothing also exits with 0, but its
    // summary counts no passed test.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

} // namespace tavro::test
