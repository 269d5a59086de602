#pragma once

#include "platform/SpeechRecognizer.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

#include <atomic>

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
// have come), at most 8 s; returns it.
inline QString settledTranscript(const std::function<QString()> &transcript, int quietMs)
{
    QString heard = transcript();
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer total;
    total.start();
    while ((heard.isEmpty() || quiet.elapsed() < quietMs) && total.elapsed() < 8000) {
        QTest::qWait(50);
        if (transcript() != heard) {
            heard = transcript();
            quiet.restart();
        }
    }
    return heard;
}

} // namespace tavro::test
