#include "platform/linux/PocketSphinxRecognizer.h"
#include "support/Desktop.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<QString> pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(u"pactl"_s, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Modules loaded into scripts/test's sound server for one test, unloaded after it.
class LoadedModules {
public:
    ~LoadedModules()
    {
        for (auto it = m_indices.crbegin(); it != m_indices.crend(); ++it)
            pactl({u"unload-module"_s, *it});
    }
    bool load(const QStringList &arguments)
    {
        const auto index = pactl(QStringList{u"load-module"_s} + arguments);
        if (index)
            m_indices.append(*index);
        return index.has_value();
    }

private:
    QStringList m_indices;
};

// The name of the source that this process records from, as the sound server lists it.
QString recordedSource()
{
    const auto sources = pactl({u"list"_s, u"short"_s, u"sources"_s});
    const auto outputs = pactl({u"list"_s, u"source-outputs"_s});
    if (!sources || !outputs)
        return {};
    const QString pid = QString::number(QCoreApplication::applicationPid());
    // Each output's block names its source by index, then its process among its properties.
    for (const QString &block : outputs->split(u"Source Output #"_s, Qt::SkipEmptyParts)) {
        if (!block.contains(u"application.process.id = \""_s + pid + u'"'))
            continue;
        const auto source = QRegularExpression(u"Source: (\\d+)"_s).match(block);
        if (!source.hasMatch())
            continue;
        for (const QString &line : sources->split(u'\n'))
            if (line.section(u'\t', 0, 0) == source.captured(1))
                return line.section(u'\t', 1, 1);
    }
    return {};
}

// Where the sound server offers the default microphone with the speakers' sound cancelled
// out, Live Talk listens on that; otherwise on the default microphone itself.
TEST(EchoCancelledMicrophone, IsChosenWhereTheSoundServerHasOne)
{
    TAVRO_REQUIRE_DESKTOP_SERVICES();
    if (QStandardPaths::findExecutable(u"pactl"_s).isEmpty() || QMediaDevices::defaultAudioInput().isNull())
        GTEST_SKIP() << "needs the sound server and the microphone of scripts/test";
    const QString microphone = QString::fromUtf8(QMediaDevices::defaultAudioInput().id());

    PocketSphinxRecognizer recognizer;
    recognizer.installTap([](const QByteArray &) {});
    ASSERT_TRUE(recognizer.startCapture().has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return recordedSource() == microphone; }, 5000)) << recordedSource().toStdString();
    recognizer.stopCapture();

    // The canceller gets speakers of its own: with the microphone's own null sink as its
    // speakers, whose monitor the microphone is, the sound server would feed it itself.
    LoadedModules modules;
    ASSERT_TRUE(modules.load({u"module-null-sink"_s, u"sink_name=echo_test_speakers"_s}));
    ASSERT_TRUE(modules.load({u"module-echo-cancel"_s, u"source_master="_s + microphone,
                              u"sink_master=echo_test_speakers"_s}));
    const QString cancelled = microphone + u".echo-cancel"_s;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto inputs = QMediaDevices::audioInputs();
            return std::any_of(inputs.begin(), inputs.end(),
                               [&](const QAudioDevice &d) { return QString::fromUtf8(d.id()) == cancelled; });
        },
        5000));
    ASSERT_TRUE(recognizer.startCapture().has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return recordedSource() == cancelled; }, 5000)) << recordedSource().toStdString();
    recognizer.stopCapture();
}

} // namespace
