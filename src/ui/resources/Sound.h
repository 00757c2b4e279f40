#pragma once

#include <QAudioFormat>
#include <QBuffer>
#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

class QAudioSink;

// A short sound, read whole from a WAV file and played from memory through an audio sink of
// its own. Nothing is shared between sounds and no thread is started, so a sound can be
// stopped and destroyed at any moment, the end of the program included. Main thread only.
class Sound : public QObject
{
    Q_OBJECT

public:
    // The samples of an uncompressed WAV file and their format.
    struct Wave
    {
        QAudioFormat format;
        QByteArray samples;
    };

    // Nothing when the bytes are no WAV file that can be played as it stands: not RIFF/WAVE,
    // no format or data chunk, compressed, an unusual sample size, or no whole frame.
    static std::optional<Wave> parseWave(const QByteArray& bytes);

    // Nothing when the file cannot be read or is no playable WAV file.
    static std::unique_ptr<Sound> fromFile(const QString& path);

    Sound(const QUrl& source, Wave wave);
    ~Sound() override;

    QUrl source() const { return m_source; }
    const QAudioFormat& format() const { return m_wave.format; }

    // From the moment play() started the sound until its last sample has been handed to the
    // audio device, or until stop().
    bool isPlaying() const { return m_sink != nullptr; }

    // Starts the sound once, from its beginning, and returns at once. While the sound is
    // playing, or without an audio output device that takes its format, nothing happens.
    // Returns whether it started.
    bool play();
    // Ends the playback at once; nothing when the sound is not playing.
    void stop();

    // From 0 (silent) to 1 (as recorded, the default); for the next play() and the current one.
    void setVolume(qreal volume);
    qreal volume() const { return m_volume; }

signals:
    void playingChanged(bool playing);

private:
    void sinkStateChanged();
    void release();

    QUrl m_source;
    Wave m_wave;
    QBuffer m_reader;
    QAudioSink* m_sink = nullptr; // a child of this sound while it plays
    qreal m_volume = 1.0;
};
