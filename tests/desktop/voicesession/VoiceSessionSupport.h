#pragma once

#include "platform/SpeechRecognizer.h"
#include "platform/linux/PocketSphinxRecognizer.h"
#include "support/Coro.h"
#include "support/Desktop.h"
#include "support/LocalHttpServer.h"
#include "support/ModelHarness.h"
#include "support/SpokenRecording.h"
#include "support/StreamedAnswer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cmath>
#include <functional>

#include <atomic>
#include <optional>

#include <gtest/gtest.h>

namespace tavro::test {

// Passes everything to the real recognizer and notes when its final result went by.
class FinalResultWatch final : public SpeechRecognizer {
public:
    explicit FinalResultWatch(SpeechRecognizer &inner)
        : m_inner(inner)
    {
    }
    std::atomic<bool> finalSeen = false;
    QElapsedTimer sinceAudio;
    std::atomic<qint64> finalAfterMs = -1;

    Authorization speechAuthorization() const override { return m_inner.speechAuthorization(); }
    Authorization microphoneAuthorization() const override { return m_inner.microphoneAuthorization(); }
    void requestSpeechAuthorization(std::function<void(Authorization)> onAnswer) override
    {
        m_inner.requestSpeechAuthorization(std::move(onAnswer));
    }
    void requestMicrophoneAccess(std::function<void(bool)> onAnswer) override
    {
        m_inner.requestMicrophoneAccess(std::move(onAnswer));
    }
    bool isAvailable() const override { return m_inner.isAvailable(); }
    std::shared_ptr<Request> makeRequest() override { return m_inner.makeRequest(); }
    std::unique_ptr<Task> startRecognition(std::shared_ptr<Request> request, OutcomeHandler onOutcome) override
    {
        return m_inner.startRecognition(std::move(request), [this, onOutcome](const Outcome &outcome) {
            if (outcome.update && outcome.update->isFinal && !finalSeen.exchange(true))
                finalAfterMs = sinceAudio.elapsed();
            onOutcome(outcome);
        });
    }
    void installTap(std::function<void(const QByteArray &)> onBuffer) override { m_inner.installTap(std::move(onBuffer)); }
    void removeTap() override { m_inner.removeTap(); }
    std::expected<void, QString> startCapture() override
    {
        // The whole recording is handed over as soon as capture starts, so the time to the
        // final result is the recognizer's latency after the end of speech.
        sinceAudio.start();
        return m_inner.startCapture();
    }
    void stopCapture() override { m_inner.stopCapture(); }
    bool isCapturing() const override { return m_inner.isCapturing(); }

private:
    SpeechRecognizer &m_inner;
};

// Waits until the transcript has stopped changing for `quietMs` (the last partial results
// have come), at most 8 s; returns it. An empty transcript is waited on unless it may stay so.
inline QString settledTranscript(const std::function<QString()> &transcript, int quietMs, bool mayStayEmpty = false)
{
    QString heard = transcript();
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer total;
    total.start();
    while (((heard.isEmpty() && !mayStayEmpty) || quiet.elapsed() < quietMs) && total.elapsed() < 8000) {
        QTest::qWait(50);
        if (transcript() != heard) {
            heard = transcript();
            quiet.restart();
        }
    }
    return heard;
}

// A duration of the voice turn settings, in seconds, on a clock's terms.
inline std::chrono::milliseconds secondsOf(double s)
{
    return std::chrono::milliseconds(std::llround(s * 1000));
}

// The sink that scripts/test's microphone hears, where it is there with paplay and sox to
// speak into it; empty otherwise.
inline QString testMicrophoneSink()
{
    if (QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
        return {};
    return qEnvironmentVariable("TAVRO_TEST_MICROPHONE_SINK");
}

// A test that plays speech into scripts/test's microphone for the real recognizer, skipped
// where that cannot be done. `recording` is the user saying "open youtube".
template <typename Base = ::testing::Test>
class SpokenTurnTest : public Base {
protected:
    void SetUp() override
    {
        TAVRO_REQUIRE_DESKTOP_SERVICES();
        if (sink.isEmpty())
            GTEST_SKIP() << "needs the test microphone of scripts/test, paplay and sox";
        if (!recognizer.hasModelFiles() || !recognizer.hasAudioInput())
            GTEST_SKIP() << "needs the PocketSphinx en-US model and an input device";
        ASSERT_TRUE(dir.isValid());
        recording = recordSpokenCommand(dir, QStringLiteral("open youtube"));
        ASSERT_TRUE(recording);
    }

    const QString sink = testMicrophoneSink();
    PocketSphinxRecognizer recognizer;
    QTemporaryDir dir;
    std::optional<QString> recording;
};

// A provider at the harness's own server, which answers whatever was heard, in Chat only.
inline ModelHarness::Given localProvider(ModelHarness &h)
{
    return {.providerKey = QStringLiteral("sk-planted-live-talk"),
            .providerConfig = ProviderConfiguration{QStringLiteral("custom"), QStringLiteral("Local"),
                                                    QStringLiteral("local-model"),
                                                    h.server.baseAddress(QStringLiteral("/v1/"))},
            .safetyMode = QStringLiteral("Chat only")};
}

// Tests the provider as the user does before Live Talk; returns the status it shows.
inline QString testedProvider(ModelHarness &h, AppModel &m)
{
    h.server.enqueue(LocalHttpServer::body(200, R"({"data":[{"id":"local-model"}]})"));
    await(m.testProviderConnection(std::nullopt));
    return m.providerTestStatus();
}

} // namespace tavro::test
