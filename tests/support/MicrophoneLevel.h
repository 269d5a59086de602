#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <memory>
#include <string>

class QAudioSource;
class QIODevice;

namespace tavro::test {

// Listens on the default microphone (in scripts/test, what plays on its null sink) and
// notes when sound was last heard, so a test can tell how long after an event the sound
// went on.
class MicrophoneLevel final : public QObject {
public:
    MicrophoneLevel();
    ~MicrophoneLevel() override;

    bool isListening() const { return m_device != nullptr; }
    // Milliseconds on `clock()` of the last 10 ms that were louder than a quiet room; -1
    // before any.
    qint64 lastSoundAt() const { return m_lastSoundAt; }
    const QElapsedTimer &clock() const { return m_clock; }
    // Waits (the event loop runs) until sound has been heard and then none for `quietMs`,
    // at most `timeoutMs`.
    bool waitForSoundToEnd(int quietMs, int timeoutMs);
    // What was heard so far, for a failure message.
    std::string heardSoFar() const;

private:
    void read();

    QElapsedTimer m_clock;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_device = nullptr;
    QByteArray m_pending;
    qint64 m_lastSoundAt = -1;
    qint64 m_slices = 0;
    qint64 m_loudSlices = 0;
};

} // namespace tavro::test
