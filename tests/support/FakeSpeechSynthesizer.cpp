/*
 * Speech is only simulated: an accepted utterance and its finish callback are appended to two
 * lists under the same index, and the callback runs only when the test asks for it.
 */
#include "support/FakeSpeechSynthesizer.h"

namespace tavro::test {

bool FakeSpeechSynthesizer::setVoice(const QString &identifier)
{
    ++m_voiceSets;
    m_voice = identifier;
    for (const Voice &v : installedVoices) {
        if (v.identifier == identifier)
            return true;
    }
    return false;
}

bool FakeSpeechSynthesizer::startSpeaking(const QString &text, std::function<void()> onFinished)
{
    if (refusesToSpeak)
        return false;
    m_utterances.append({text, m_rate, m_voice});
    m_finished.append(std::move(onFinished));
    m_speaking = true;
    return true;
}

void FakeSpeechSynthesizer::stopSpeaking()
{
    ++m_stops;
    m_speaking = false;
}

void FakeSpeechSynthesizer::finish()
{
    if (!m_finished.isEmpty())
        finishUtterance(m_finished.size() - 1);
}

void FakeSpeechSynthesizer::finishUtterance(qsizetype index)
{
    // Ending an earlier utterance leaves the flag alone: with three started, index 2 clears it,
    // while index 0 just runs its callback.
    if (index == m_finished.size() - 1)
        m_speaking = false;
    if (auto callback = m_finished.value(index))
        callback();
}

} // namespace tavro::test
