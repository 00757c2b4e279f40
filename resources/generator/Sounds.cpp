/*
 * Turns short lists of notes into mono 16-bit WAV files. Each list is mixed into samples by
 * render, given its header by wav and saved by write, one file after the other. Nothing is shared
 * between the steps: each works only on what it is handed, and a failure to open or write comes
 * back as false with the reason in the error string.
 */
#include "Sounds.h"

#include <QFile>
#include <QList>
#include <QtEndian>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Note
{
    double frequency; // Hz
    double start;     // seconds
    double length;    // seconds until the note has died away
    // Relative to the other notes of the same sound only, as render scales the mix to a fixed
    // peak.
    double level;
};

// A bell-like tone: a few decaying partials with a short attack so nothing clicks.
double bell(const Note& note, double t)
{
    const double local = t - note.start;
    if (local < 0 || local > note.length)
        return 0;
    const double attack = std::min(1.0, local / 0.006);
    const double decay = std::exp(-4.5 * local / note.length);
    // The decay still leaves about 1 % (e^-4.5) at the note's end; this fades the last 20 ms to
    // zero so the cut is not heard.
    const double tail = std::min(1.0, (note.length - local) / 0.02);
    const double f = note.frequency;
    const double tone = std::sin(2 * kPi * f * local) + 0.35 * std::sin(2 * kPi * 2 * f * local) +
                        0.12 * std::sin(2 * kPi * 3.01 * f * local);
    return note.level * attack * decay * tail * tone;
}

QByteArray render(const QList<Note>& notes)
{
    double end = 0;
    for (const Note& note : notes)
        end = std::max(end, note.start + note.length);
    // The alert ends at 0.22 + 0.7 = 0.92 s, not with its first note at 0.45 s. An empty list
    // gives one silent sample.
    const int count = static_cast<int>(end * kRate) + 1;
    QList<double> samples(count, 0.0);
    double peak = 0;
    for (int i = 0; i < count; ++i) {
        double value = 0;
        for (const Note& note : notes)
            value += bell(note, static_cast<double>(i) / kRate);
        samples[i] = value;
        peak = std::max(peak, std::abs(value));
    }
    // Overlapping notes can add up past 1, so the scale is known only after the whole mix. The
    // loudest sample lands near 22937, within qint16; silence avoids a division by zero.
    const double scale = peak > 0 ? 0.7 * 32767 / peak : 0;

    QByteArray pcm(count * 2, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        qToLittleEndian<qint16>(static_cast<qint16>(std::lround(samples[i] * scale)),
                                pcm.data() + 2 * i);
    return pcm;
}

QByteArray wav(const QByteArray& pcm)
{
    QByteArray header(44, '\0');
    char* h = header.data();
    auto put32 = [](char* at, quint32 value) { qToLittleEndian<quint32>(value, at); };
    auto put16 = [](char* at, quint16 value) { qToLittleEndian<quint16>(value, at); };
    std::copy_n("RIFF", 4, h);
    // Counts what follows this field: the header's 44 bytes less the first 8, plus the samples.
    put32(h + 4, static_cast<quint32>(36 + pcm.size()));
    std::copy_n("WAVEfmt ", 8, h + 8);
    put32(h + 16, 16);        // size of the format chunk
    put16(h + 20, 1);         // PCM
    put16(h + 22, 1);         // mono
    put32(h + 24, kRate);     // sample rate
    put32(h + 28, kRate * 2); // byte rate
    put16(h + 32, 2);         // block align
    put16(h + 34, 16);        // bits per sample
    std::copy_n("data", 4, h + 36);
    put32(h + 40, static_cast<quint32>(pcm.size()));
    return header + pcm;
}

bool write(const QDir& out, const QString& name, const QList<Note>& notes, QString& error)
{
    QFile file(out.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = file.fileName() + u": "_s + file.errorString();
        return false;
    }
    const QByteArray data = wav(render(notes));
    // QFile buffers writes, so a full disk may show only at the flush.
    if (file.write(data) != data.size() || !file.flush()) {
        error = file.fileName() + u": "_s + file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool writeSounds(const QDir& out, QString& error)
{
    // An alert: a falling two-tone chime (E6, C6).
    const QList<Note> alert = {{1318.5, 0.0, 0.45, 1.0}, {1046.5, 0.22, 0.7, 1.0}};
    // A greeting: a rising C major arpeggio.
    const QList<Note> welcome = {{523.25, 0.0, 1.0, 0.8},
                                 {659.25, 0.16, 1.0, 0.8},
                                 {783.99, 0.32, 1.0, 0.8},
                                 {1046.5, 0.48, 1.2, 0.9}};
    return write(out, u"LocalNotificationSound.WAV"_s, alert, error) &&
           write(out, u"WelcomeSound.wav"_s, welcome, error);
}
