#pragma once

#include "platform/AudioPlayer.h"

#include <QBuffer>
#include <QByteArray>
#include <QObject>

#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace tavro {

// Plays MP3 data from memory with Qt Multimedia's default (GStreamer) backend.
class QtAudioPlayer final : public QObject, public AudioPlayer {
    Q_OBJECT
public:
    explicit QtAudioPlayer(QObject *parent = nullptr);
    ~QtAudioPlayer() override;

    // A factory for the speech output.
    static AudioPlayerFactory factory();

    // True when the data starts (after an ID3 tag) with MPEG audio frames.
    static bool looksLikeMp3(const QByteArray &data);

    bool load(const QByteArray &data) override;
    void setEndHandler(EndHandler handler) override { m_handler = std::move(handler); }
    void prepare() override;
    bool play() override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }

private:
    void ended(End how, bool successfully);

    QByteArray m_data;
    QBuffer m_buffer;
    // Made only once an audio output is known to exist: a backend without a device can crash.
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    EndHandler m_handler;
    bool m_playing = false;
    bool m_heard = false;
    bool m_ended = false;
};

} // namespace tavro
