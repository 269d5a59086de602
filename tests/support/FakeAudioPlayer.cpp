/*
 * Players made with the same log record their loads and stops there and take from its script
 * whether loading and starting succeed.
 */
#include "support/FakeAudioPlayer.h"

namespace tavro::test {

FakeAudioPlayer::FakeAudioPlayer(std::shared_ptr<Log> log)
    : m_log(std::move(log))
{
    ++m_log->made;
    m_log->players.append(this);
}

FakeAudioPlayer::~FakeAudioPlayer()
{
    m_log->players.removeAll(this);
}

AudioPlayerFactory FakeAudioPlayer::factory(const std::shared_ptr<Log> &log)
{
    return [log]() -> std::unique_ptr<AudioPlayer> { return std::make_unique<FakeAudioPlayer>(log); };
}

bool FakeAudioPlayer::load(const QByteArray &data)
{
    m_log->loaded.append(data);
    return m_log->script.loads;
}

bool FakeAudioPlayer::play()
{
    m_playing = m_log->script.plays;
    // The end handler runs inside play(), so the caller hears of the end before it gets false
    // back.
    if (!m_playing && m_log->script.reportsEndWhenRefusing)
        end(End::undecodable, false);
    return m_playing;
}

void FakeAudioPlayer::stop()
{
    ++m_log->stops;
    m_playing = false;
}

void FakeAudioPlayer::end(End how, bool successfully)
{
    // Cleared first, so a handler that asks isPlaying() gets false.
    m_playing = false;
    if (m_handler)
        m_handler(how, successfully);
}

} // namespace tavro::test
