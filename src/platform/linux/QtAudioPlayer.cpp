/*
 * Plays one MP3 clip from memory and reports how playback ended. Data is accepted only if its MPEG
 * frame headers add up, then copied into a buffer that the media player reads as a device. Signals
 * from the player set the state and lead to a single end report, which goes to the handler set
 * beforehand. Stopping or destroying the player drops that handler first, so neither counts as an
 * end.
 */
#include "platform/linux/QtAudioPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace {
Q_LOGGING_CATEGORY(lcAudio, "tavro.audio")
}

namespace tavro {

namespace {

// Length of the MPEG audio frame whose header starts at `p`, or 0 when it is none.
qsizetype mpegFrameLength(const uchar *p)
{
    // A header opens with eleven set bits; the remaining bits of the second byte hold version and
    // layer.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return 0;
    const int version = (p[1] >> 3) & 0x3; // 0: 2.5, 2: 2, 3: 1
    const int layer = (p[1] >> 1) & 0x3;   // 1: III, 2: II, 3: I
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 0x3;
    const int padding = (p[2] >> 1) & 0x1;
    // These are reserved values, except bitrate index 0, which means a free bitrate whose frame
    // length cannot be calculated from the header.
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    static const int bitratesV1[3][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // layer III
    };
    static const int bitratesV2[3][15] = {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    };
    static const int rates[3] = {44100, 48000, 32000};
    const int layerRow = 3 - layer; // 0: I, 1: II, 2: III
    const int kbps = (version == 3 ? bitratesV1 : bitratesV2)[layerRow][bitrateIndex];
    int rate = rates[rateIndex];
    if (version == 2)
        rate /= 2;
    else if (version == 0)
        rate /= 4;
    if (layerRow == 0)
        return (12 * kbps * 1000 / rate + padding) * 4;
    // Bytes per frame are samples / 8 * bitrate / rate: 1152 samples give 144, the 576 of layer
    // III in versions 2 and 2.5 give 72. Example: FF FB 90 is version 1, layer III, 128 kbps at
    // 44100 Hz without padding, so 144 * 128000 / 44100 = 417 bytes.
    const int factor = (layerRow == 2 && version != 3) ? 72 : 144;
    return factor * kbps * 1000 / rate + padding;
}

} // namespace

QtAudioPlayer::QtAudioPlayer(QObject *parent)
    : QObject(parent)
{
}

QtAudioPlayer::~QtAudioPlayer()
{
    // Cleared before stopping, so that a signal raised by the stop cannot call back into an owner
    // that may be going away.
    m_handler = nullptr;
    if (m_player)
        m_player->stop();
}

AudioPlayerFactory QtAudioPlayer::factory()
{
    return []() -> std::unique_ptr<AudioPlayer> { return std::make_unique<QtAudioPlayer>(); };
}

bool QtAudioPlayer::looksLikeMp3(const QByteArray &data)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype size = data.size();
    qsizetype offset = 0;
    // Example: size bytes 00 00 02 01 give 2 * 128 + 1 = 257, so the search starts at 267.
    if (size >= 10 && data.startsWith("ID3")) {
        // The tag's size is four 7-bit bytes, after the ten-byte header.
        offset = 10 + ((qsizetype(p[6] & 0x7F) << 21) | (qsizetype(p[7] & 0x7F) << 14) | (qsizetype(p[8] & 0x7F) << 7)
                       | qsizetype(p[9] & 0x7F));
    }
    // Look for a frame whose successor, when the data goes on, is a frame too.
    const qsizetype searchEnd = std::min(size - 4, offset + 4096);
    // With fewer than four bytes, or a tag reaching past the data, the end lies before the start
    // and nothing is read.
    for (qsizetype i = offset; i <= searchEnd; ++i) {
        const qsizetype length = mpegFrameLength(p + i);
        if (length <= 0)
            continue;
        // No room for another header: a 417-byte frame at offset 0 passes with 417 bytes of data
        // and fails with 400.
        if (i + length + 4 > size)
            return i + length <= size; // a single last frame
        if (mpegFrameLength(p + i + length) > 0)
            return true;
    }
    return false;
}

bool QtAudioPlayer::load(const QByteArray &data)
{
    if (!looksLikeMp3(data))
        return false;
    m_data = data;
    return true;
}

void QtAudioPlayer::prepare()
{
    // QBuffer ignores setData while open, so it is closed first; reopening also puts the read
    // position back at the start.
    m_buffer.close();
    m_buffer.setData(m_data);
    m_buffer.open(QIODevice::ReadOnly);
}

bool QtAudioPlayer::play()
{
    if (m_data.isEmpty() || QMediaDevices::audioOutputs().isEmpty())
        return false;
    if (!m_buffer.isOpen())
        prepare();
    m_output = std::make_unique<QAudioOutput>(QMediaDevices::defaultAudioOutput());
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setAudioOutput(m_output.get());
    connect(m_player.get(), &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (position > 0)
            m_heard = true;
    });
    // A failure after sound was heard counts as finished but not successful; undecodable is kept
    // for data that never got past position 0.
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            ended(End::finished, true);
        else if (status == QMediaPlayer::InvalidMedia)
            ended(m_heard ? End::finished : End::undecodable, false);
    });
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &why) {
        if (error == QMediaPlayer::NoError)
            return;
        qCWarning(lcAudio) << "playback failed:" << why;
        ended(m_heard ? End::finished : End::undecodable, false);
    });
    // The address only hints at the kind of data.
    m_player->setSourceDevice(&m_buffer, QUrl(QStringLiteral("speech.mp3")));
    m_player->play();
    if (m_player->error() != QMediaPlayer::NoError) {
        // A player that refused to start reports no end.
        m_handler = nullptr;
        return false;
    }
    m_playing = true;
    return true;
}

void QtAudioPlayer::stop()
{
    m_handler = nullptr;
    m_playing = false;
    if (m_player)
        m_player->stop();
}

void QtAudioPlayer::ended(End how, bool successfully)
{
    // One failure can arrive both as InvalidMedia and as an error, so only the first report
    // passes.
    if (m_ended)
        return;
    m_ended = true;
    m_playing = false;
    // Moved out and called last, so the handler runs once and already sees isPlaying() as false.
    if (auto handler = std::move(m_handler))
        handler(how, successfully);
}

} // namespace tavro
