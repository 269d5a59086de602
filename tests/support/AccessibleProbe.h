#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <functional>
#include <string>
#include <utility>

namespace tavro::test {

// The test program started again to show a window that the test then reads over the
// accessibility bus. The copy runs one disabled test of the program, the probe, which shows
// the window, says "ready" (serve) and runs until its standard input ends.
class AccessibleProbe {
public:
    AccessibleProbe() = default;
    ~AccessibleProbe();
    AccessibleProbe(const AccessibleProbe &) = delete;
    AccessibleProbe &operator=(const AccessibleProbe &) = delete;

    // Starts the probe test `test` (as "Suite.DISABLED_Name") with `variables` set and the
    // accessibility bridge on; true once it said "ready".
    bool start(const QString &test, const QList<std::pair<QString, QString>> &variables);
    // Ends the probe (letting it go on first if it was stopped).
    void finish();

    // Whether the probe has written `line` as a line of its own.
    bool said(const char *line);
    void write(const QByteArray &data) { m_process.write(data); }
    qint64 processId() const { return m_process.processId(); }
    std::string text() const { return m_output.toStdString(); }

    // In the probe, once its window shows: says "ready", then runs until the standard input
    // ends, calling `onInput` on each line that comes in and at the end.
    static void serve(const std::function<void()> &onInput = {});

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace tavro::test
