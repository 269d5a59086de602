#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace tavro::test {

// Runs one test of this binary (`filter`, as --gtest_filter takes it) in a fresh process
// with `environment`, and expects it to pass; its output goes into the failure message.
void expectChildTestPasses(const QString &filter, const QProcessEnvironment &environment);

} // namespace tavro::test
