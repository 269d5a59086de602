#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

namespace tavro {

// Plays one piece of compressed audio (MP3) held in memory.
class AudioPlayer {
public:
    // How playback ended.
    enum class End {
        // Played to its end, or broke off while playing (`successfully` tells).
        finished,
        // The data turned out not to decode before any sound was made.
        undecodable,
    };
    using EndHandler = std::function<void(End end, bool successfully)>;

    virtual ~AudioPlayer() = default;

    // Takes the audio; false when it is not audio the player can read.
    virtual bool load(const QByteArray &data) = 0;
    // Called once when playback ends of itself, from any thread; never after stop(). A
    // finished end comes once the audio output has played the last of the sound.
    virtual void setEndHandler(EndHandler handler) = 0;
    virtual void prepare() = 0;
    // Starts playback; false when the player refuses (no audio output).
    virtual bool play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};

// Makes a fresh player for each piece of audio.
using AudioPlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;

} // namespace tavro
