/*
 * Stands in for speech recognition with prompts, tasks and audio that the test drives. Permission
 * requests queue up until the test answers them, oldest first. Each started recognition leaves a
 * record, through which deliver() or the end of the request's audio reaches its handler. Buffers
 * given to capture() go straight to the installed tap.
 */
#include "support/FakeSpeechRecognizer.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro::test {

void FakeSpeechRecognizer::requestSpeechAuthorization(std::function<void(Authorization)> onAnswer)
{
    prompts.append(u"speech"_s);
    m_speechPrompts.append(std::move(onAnswer));
}

void FakeSpeechRecognizer::requestMicrophoneAccess(std::function<void(bool)> onAnswer)
{
    prompts.append(u"microphone"_s);
    m_microphonePrompts.append(std::move(onAnswer));
}

void FakeSpeechRecognizer::answerSpeechPrompt(Authorization answer)
{
    if (m_speechPrompts.isEmpty())
        return;
    // The prompt leaves the queue and the new status is stored before the callback runs, so the
    // callback sees the answer and can ask again.
    auto prompt = m_speechPrompts.takeFirst();
    speech = answer;
    prompt(answer);
}

void FakeSpeechRecognizer::answerMicrophonePrompt(bool granted)
{
    if (m_microphonePrompts.isEmpty())
        return;
    auto prompt = m_microphonePrompts.takeFirst();
    microphone = granted ? Authorization::authorized : Authorization::denied;
    prompt(granted);
}

std::shared_ptr<SpeechRecognizer::Request> FakeSpeechRecognizer::makeRequest()
{
    auto request = std::make_shared<FakeRequest>();
    m_requests.append(request);
    return request;
}

std::unique_ptr<SpeechRecognizer::Task> FakeSpeechRecognizer::startRecognition(std::shared_ptr<Request> request,
                                                                               OutcomeHandler onOutcome)
{
    auto task = std::make_unique<FakeTask>();
    task->request = std::dynamic_pointer_cast<FakeRequest>(request);
    task->handler = onOutcome;
    // The callback below keeps an index, not a reference, because a later append may move the
    // records.
    const qsizetype index = m_tasks.size();
    m_tasks.append({task->request, std::move(onOutcome), task->cancelled, {}});
    if (task->request)
        task->request->onEnded = [this, index] {
            const TaskRecord &record = m_tasks.at(index);
            // If the last delivered transcript was "hello", ending the audio sends "hello" once
            // more, now with the flag true. A cancelled task gets nothing.
            if (finalWhenAudioEnds && !*record.cancelled)
                record.handler(Outcome{SpeechRecognitionUpdate{record.lastTranscript, true}, std::nullopt});
        };
    return task;
}

void FakeSpeechRecognizer::installTap(std::function<void(const QByteArray &)> onBuffer)
{
    ++m_tapsInstalled;
    m_tap = std::move(onBuffer);
}

void FakeSpeechRecognizer::removeTap()
{
    m_tap = nullptr;
}

std::expected<void, QString> FakeSpeechRecognizer::startCapture()
{
    // Failed starts are counted too, but they leave m_capturing as it was.
    ++m_captureStarts;
    if (captureError)
        return std::unexpected(*captureError);
    m_capturing = true;
    return {};
}

void FakeSpeechRecognizer::capture(const QByteArray &buffer)
{
    if (m_tap)
        m_tap(buffer);
}

void FakeSpeechRecognizer::deliver(const Outcome &outcome, qsizetype index)
{
    if (m_tasks.isEmpty())
        return;
    // A negative index means the newest task: with three started, -1 picks index 2. Other values
    // must be below the number of tasks.
    TaskRecord &record = m_tasks[index < 0 ? m_tasks.size() - 1 : index];
    if (outcome.update)
        record.lastTranscript = outcome.update->transcript;
    // Called through a copy, since the handler may start another recognition, and the append could
    // move the record while its handler is running.
    const OutcomeHandler handler = record.handler;
    handler(outcome);
}

} // namespace tavro::test
