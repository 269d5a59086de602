#pragma once

#include "platform/AudioPlayer.h"

#include <QList>

#include <memory>

namespace tavro::test {

// Players that record what they were given; the test decides how playback ends.
class FakeAudioPlayer final : public AudioPlayer {
public:
    struct Script {
        bool loads = true;
        bool plays = true;
        // A player that refuses to start reports an undecodable end first (some backends
        // signal the error while starting).
        bool reportsEndWhenRefusing = false;
    };
    // What every player made by one factory shares with the test.
    struct Log {
        Script script;
        QList<FakeAudioPlayer *> players; // alive players, in order of making
        QList<QByteArray> loaded;
        int made = 0;
        int stops = 0;
    };

    explicit FakeAudioPlayer(std::shared_ptr<Log> log);
    ~FakeAudioPlayer() override;

    // A factory for the service; the log shows what its players did.
    static AudioPlayerFactory factory(const std::shared_ptr<Log> &log);

    bool load(const QByteArray &data) override;
    void setEndHandler(EndHandler handler) override { m_handler = std::move(handler); }
    void prepare() override { m_prepared = true; }
    bool play() override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }

    bool wasPrepared() const { return m_prepared; }
    // The platform reports the end of playback.
    void end(End how = End::finished, bool successfully = true);

private:
    std::shared_ptr<Log> m_log;
    EndHandler m_handler;
    bool m_prepared = false;
    bool m_playing = false;
};

} // namespace tavro::test
