#pragma once

#include "platform/SpeechRecognizer.h"

#include <QList>

#include <functional>
#include <memory>
#include <utility>

namespace tavro::test {

// A recognizer and microphone driven by the test: it records the prompts, taps,
// requests and tasks, and delivers the outcomes the test hands it.
class FakeSpeechRecognizer final : public SpeechRecognizer {
public:
    struct FakeRequest final : Request {
        QList<QByteArray> buffers;
        bool ended = false;
        std::function<void()> onEnded;
        void append(const QByteArray &buffer) override { buffers.append(buffer); }
        void endAudio() override
        {
            if (std::exchange(ended, true) || !onEnded)
                return;
            onEnded();
        }
    };
    struct FakeTask final : Task {
        std::shared_ptr<FakeRequest> request;
        OutcomeHandler handler;
        std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
        void cancel() override { *cancelled = true; }
    };
    // What one started task leaves behind, also after the service dropped it.
    struct TaskRecord {
        std::shared_ptr<FakeRequest> request;
        OutcomeHandler handler;
        std::shared_ptr<bool> cancelled;
        QString lastTranscript;
    };

    Authorization speech = Authorization::authorized;
    Authorization microphone = Authorization::authorized;
    bool available = true;
    // No value: capture starts; a text: it fails with that text.
    std::optional<QString> captureError;
    // As a real recognizer, a task whose audio ends gives its final result at once: the
    // last transcript it gave. Off: the test delivers the final result itself.
    bool finalWhenAudioEnds = true;

    Authorization speechAuthorization() const override { return speech; }
    Authorization microphoneAuthorization() const override { return microphone; }
    void requestSpeechAuthorization(std::function<void(Authorization)> onAnswer) override;
    void requestMicrophoneAccess(std::function<void(bool)> onAnswer) override;
    bool isAvailable() const override { return available; }
    std::shared_ptr<Request> makeRequest() override;
    std::unique_ptr<Task> startRecognition(std::shared_ptr<Request> request, OutcomeHandler onOutcome) override;
    void installTap(std::function<void(const QByteArray &)> onBuffer) override;
    void removeTap() override;
    std::expected<void, QString> startCapture() override;
    void stopCapture() override { m_capturing = false; }
    bool isCapturing() const override { return m_capturing; }

    // The prompts, in the order they were opened.
    QStringList prompts;
    // Answers the oldest open prompt of that kind.
    void answerSpeechPrompt(Authorization answer);
    void answerMicrophonePrompt(bool granted);

    bool tapInstalled() const { return bool(m_tap); }
    int tapsInstalled() const { return m_tapsInstalled; }
    int captureStarts() const { return m_captureStarts; }
    int requestsMade() const { return m_requests.size(); }
    const QList<TaskRecord> &tasks() const { return m_tasks; }
    // Captured audio arrives through the tap.
    void capture(const QByteArray &buffer);
    // The recognizer calls back for task `index` (the latest by default), also after it was cancelled.
    void deliver(const Outcome &outcome, qsizetype index = -1);

private:
    QList<std::function<void(Authorization)>> m_speechPrompts;
    QList<std::function<void(bool)>> m_microphonePrompts;
    QList<std::shared_ptr<FakeRequest>> m_requests;
    QList<TaskRecord> m_tasks;
    std::function<void(const QByteArray &)> m_tap;
    int m_tapsInstalled = 0;
    int m_captureStarts = 0;
    bool m_capturing = false;
};

} // namespace tavro::test
