/*
 * Records the default input as mono 16-bit samples and judges each 10 ms slice loud or quiet by
 * its RMS. The constructor starts the clock and the capture, read() updates the counters as data
 * arrives, and the wait and the failure text are worked out from those counters. With no input
 * device the counters stay at their initial values.
 */
#include "support/MicrophoneLevel.h"

#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QTest>

#include <cmath>

namespace tavro::test {

namespace {
constexpr int sampleRate = 16000;
constexpr qsizetype samplesPerSlice = sampleRate / 100;
// Well above the noise of a silent null sink, well below speech at full volume.
constexpr double loudRms = 500;
} // namespace

MicrophoneLevel::MicrophoneLevel()
{
    m_clock.start();
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return;
    m_source = std::make_unique<QAudioSource>(device, format);
    m_device = m_source->start();
    if (!m_device)
        return;
    connect(m_device, &QIODevice::readyRead, this, &MicrophoneLevel::read);
}

MicrophoneLevel::~MicrophoneLevel()
{
    // Stops the capture while read()'s buffer still exists: members go in reverse order, so
    // m_pending would go before m_source.
    if (m_source)
        m_source->stop();
}

void MicrophoneLevel::read()
{
    m_pending.append(m_device->readAll());
    const qsizetype sliceBytes = samplesPerSlice * 2;
    // A partial slice waits for the next call: 700 bytes give two slices of 320 and leave 60.
    while (m_pending.size() >= sliceBytes) {
        const auto *samples = reinterpret_cast<const qint16 *>(m_pending.constData());
        double energy = 0;
        for (qsizetype i = 0; i < samplesPerSlice; ++i)
            energy += double(samples[i]) * samples[i];
        ++m_slices;
        if (std::sqrt(energy / samplesPerSlice) > loudRms) {
            ++m_loudSlices;
            // This is when the slice was read, not when it was captured, so slices read together
            // get nearly the same time.
            m_lastSoundAt = m_clock.elapsed();
        }
        m_pending.remove(0, sliceBytes);
    }
}

bool MicrophoneLevel::waitForSoundToEnd(int quietMs, int timeoutMs)
{
    // With the last sound at 1200 and quietMs 300, this holds from 1500 on. If nothing loud is
    // ever heard, the wait runs to its timeout and returns false.
    return QTest::qWaitFor([&] { return m_lastSoundAt >= 0 && m_clock.elapsed() - m_lastSoundAt >= quietMs; },
                           timeoutMs);
}

std::string MicrophoneLevel::heardSoFar() const
{
    return std::to_string(m_slices * 10) + " ms of audio read, " + std::to_string(m_loudSlices * 10) +
           " ms of it loud, the last at " + std::to_string(m_lastSoundAt) + " ms of " +
           std::to_string(m_clock.elapsed()) + " ms; input state " +
           std::to_string(m_source ? int(m_source->state()) : -1) + ", error " +
           std::to_string(m_source ? int(m_source->error()) : -1);
}

} // namespace tavro::test
