/*
 * Turns the bytes of a WAV file into a format and samples, then plays them from memory, with a new
 * audio sink for each playback. fromFile() parses before it constructs, so a file that cannot be
 * parsed yields no object. play() rewinds the buffer over the samples, starts a sink and stores it
 * in m_sink, which doubles as the playing flag. The end of the data, stop() and the destructor all
 * come through stop() to release(), which clears that flag.
 */
#include "ui/resources/Sound.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QFile>
#include <QMediaDevices>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {

constexpr quint16 kPcm = 1;
constexpr quint16 kFloat = 3;
constexpr quint16 kExtensible = 0xFFFE;

quint16 read16(const char* at)
{
    return qFromLittleEndian<quint16>(at);
}

quint32 read32(const char* at)
{
    return qFromLittleEndian<quint32>(at);
}

QAudioFormat::SampleFormat sampleFormat(quint16 tag, quint16 bits)
{
    if (tag == kPcm && bits == 8)
        return QAudioFormat::UInt8;
    if (tag == kPcm && bits == 16)
        return QAudioFormat::Int16;
    if (tag == kPcm && bits == 32)
        return QAudioFormat::Int32;
    if (tag == kFloat && bits == 32)
        return QAudioFormat::Float;
    // Other sizes, 24-bit PCM among them, end here and make the file unplayable.
    return QAudioFormat::Unknown;
}

// The "fmt " chunk's body; an invalid format when it describes nothing we can play.
QAudioFormat readFormat(const char* body, qint64 size)
{
    if (size < 16)
        return {};
    quint16 tag = read16(body);
    const quint16 channels = read16(body + 2);
    const quint32 rate = read32(body + 4);
    const quint16 blockAlign = read16(body + 12);
    const quint16 bits = read16(body + 14);
    // The extensible header names the real encoding in the first two bytes of its GUID.
    if (tag == kExtensible) {
        // The GUID fills bytes 24 to 39, so a shorter body does not hold it whole.
        if (size < 40)
            return {};
        tag = read16(body + 24);
    }
    const QAudioFormat::SampleFormat sample = sampleFormat(tag, bits);
    // Frames must be packed without padding: 16-bit stereo needs a blockAlign of 2 * (16 / 8) = 4.
    if (sample == QAudioFormat::Unknown || channels == 0 || rate == 0 ||
        rate > quint32(std::numeric_limits<int>::max()) || blockAlign != channels * (bits / 8))
        return {};
    QAudioFormat format;
    format.setSampleFormat(sample);
    format.setChannelCount(channels);
    format.setSampleRate(static_cast<int>(rate));
    return format;
}

} // namespace

std::optional<Sound::Wave> Sound::parseWave(const QByteArray& bytes)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    const qint64 end = bytes.size();
    QAudioFormat format;
    qint64 at = 12;
    // A chunk at 12 with 5 bytes of content has its body at 20, so the next one starts at 20 + 5 +
    // 1 = 26.
    while (at + 8 <= end) {
        const QByteArray id = bytes.mid(at, 4);
        // Held in 64 bits, so that adding a size near the 32-bit limit to the position cannot
        // overflow.
        const qint64 size = read32(bytes.constData() + at + 4);
        const qint64 body = at + 8;
        // Some writers leave the size of an unfinished recording's data chunk too large.
        const qint64 present = std::min(size, end - body);
        if (id == "fmt ") {
            if (present < size)
                return std::nullopt;
            format = readFormat(bytes.constData() + body, size);
            if (!format.isValid())
                return std::nullopt;
        } else if (id == "data") {
            // The format chunk has to come first, since the frame size is needed to cut the
            // samples.
            if (!format.isValid())
                return std::nullopt;
            // Drops a partial last frame: with 4 bytes per frame, 1003 bytes become 1000.
            const qint64 whole = present - present % format.bytesPerFrame();
            if (whole <= 0)
                return std::nullopt;
            return Wave{format, bytes.mid(body, whole)};
        }
        // Chunks are padded to an even size.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

std::unique_ptr<Sound> Sound::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    std::optional<Wave> wave = parseWave(file.readAll());
    if (!wave)
        return nullptr;
    return std::make_unique<Sound>(QUrl::fromLocalFile(path), std::move(*wave));
}

Sound::Sound(const QUrl& source, Wave wave) : m_source(source), m_wave(std::move(wave))
{
    m_reader.setData(m_wave.samples);
}

Sound::~Sound()
{
    // A sound destroyed while playing still emits playingChanged(false) from here.
    stop();
    // Sinks that ended while playing wait for deletion; they read from m_reader, which goes
    // before the children would.
    qDeleteAll(findChildren<QAudioSink*>(Qt::FindDirectChildrenOnly));
}

bool Sound::play()
{
    if (m_sink)
        return false;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(m_wave.format))
        return false;
    // Reopening puts the read position back to 0; an earlier playback may have left it further on.
    m_reader.close();
    if (!m_reader.open(QIODevice::ReadOnly))
        return false;
    auto* sink = new QAudioSink(device, m_wave.format, this);
    sink->setVolume(m_volume);
    sink->start(&m_reader);
    // start() returns nothing, so a failure shows only in the sink's state and error.
    if (sink->state() == QAudio::StoppedState || sink->error() != QAudio::NoError) {
        sink->stop();
        delete sink;
        return false;
    }
    // Connected only now: a sink that fails while starting is handled above.
    m_sink = sink;
    connect(sink, &QAudioSink::stateChanged, this, &Sound::sinkStateChanged);
    // Comes after m_sink is set, so a slot that asks isPlaying() gets true and may already call
    // stop().
    emit playingChanged(true);
    return true;
}

void Sound::stop()
{
    if (!m_sink)
        return;
    release();
    emit playingChanged(false);
}

void Sound::setVolume(qreal volume)
{
    m_volume = std::clamp(volume, 0.0, 1.0);
    if (m_sink)
        m_sink->setVolume(m_volume);
}

void Sound::sinkStateChanged()
{
    // A sink that has run out of data turns idle, which is how a sound played to its end gets
    // here.
    if (m_sink && m_sink->state() != QAudio::ActiveState)
        stop();
}

void Sound::release()
{
    // Needs a sink, which stop() has checked. Clearing m_sink and disconnecting come first, so the
    // state change caused by stopping the sink does not lead back into stop().
    QAudioSink* sink = std::exchange(m_sink, nullptr);
    sink->disconnect(this);
    sink->stop();
    // It may be inside its own signal.
    sink->deleteLater();
}
