/*
 * Checks how WAV bytes are parsed and how the program's sounds are played into a sound server
 * started for the run. Small helpers put headers together byte by byte, so a row of
 * parseWave_data() can spoil one detail and leave the rest intact. The playing tests follow
 * isPlaying() and the playingChanged signal. The server lives outside the test class because the
 * last test leaves a sound playing, and that sound has to be let go before the server stops.
 */
#include "support/SoundServer.h"
#include "support/TestWorkspace.h"
#include "ui/alerts/WorkstationAlerts.h"
#include "ui/maintenance/WAboutMe.h"
#include "ui/resources/ProjectResources.h"
#include "ui/resources/Sound.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The macro has to expand to a string literal and is supplied by the build.
const QString kInstalled = QStringLiteral(VLM_RESOURCES_DIR);

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    // Writes the low byte first on any machine, as RIFF files need it: 22 becomes the bytes 16 00
    // in hex.
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The size field counts the body without the padding byte. "abc" gives size 3 and 4 + 4 + 3 + 1 =
// 12 bytes in all.
QByteArray chunk(const QByteArray& id, const QByteArray& body)
{
    QByteArray bytes = id + le32(quint32(body.size())) + body;
    if (body.size() % 2)
        bytes.append('\0');
    return bytes;
}

// The defaults describe 16-bit mono PCM at 22050 Hz, so a row names only the fields in which it
// differs.
struct Fmt
{
    quint16 tag = 1;
    quint16 channels = 1;
    quint32 rate = 22050;
    quint16 bits = 16;
    int blockAlign = -1; // from channels and bits
};

QByteArray fmtBody(const Fmt& f)
{
    // For the defaults this is 1 * 16 / 8 = 2 bytes a frame, and the byte rate becomes 22050 * 2 =
    // 44100. A value of 0 or more replaces the computed one in both places.
    const quint16 align =
        f.blockAlign >= 0 ? quint16(f.blockAlign) : quint16(f.channels * f.bits / 8);
    return le16(f.tag) + le16(f.channels) + le32(f.rate) + le32(f.rate * align) + le16(align) +
           le16(f.bits);
}

// The extensible header with the given encoding in its GUID.
QByteArray extensibleBody(const Fmt& f, quint16 encoding)
{
    // The 22 counts the bytes that follow it: 2 for the bits, 4 for the channel mask, 2 for the
    // encoding and 14 for the rest of the GUID. The whole body is 16 + 2 + 22 = 40 bytes.
    Fmt outer = f;
    outer.tag = 0xFFFE;
    return fmtBody(outer) + le16(22) + le16(f.bits) + le32(0) + le16(encoding) +
           QByteArray::fromHex("000000001000800000aa00389b71");
}

QByteArray riff(const QByteArray& chunks, const QByteArray& kind = "WAVE")
{
    // The 4 stands for the kind, which must therefore be four characters long, as "AVI " is with
    // its blank.
    return "RIFF" + le32(quint32(4 + chunks.size())) + kind + chunks;
}

QByteArray samples(int count)
{
    QByteArray bytes;
    // Neighbouring bytes differ, so samples that are shifted or cut do not compare equal. Values
    // wrap at 256: i = 37 gives 259, stored as 3.
    for (int i = 0; i < count; ++i)
        bytes.append(char(i * 7));
    return bytes;
}

// Kept until the application object has let its sounds go, so that the program can end while
// a sound is playing into a live server, as it does outside tests.
SoundServer* server = nullptr;

void stopServer()
{
    // The pointer is cleared before the object is deleted, so a further call would delete null,
    // which does nothing.
    delete std::exchange(server, nullptr);
}

} // namespace

class Test_sound : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestWorkspace> m_workspace;

private slots:
    void initTestCase()
    {
        ProjectResources::setFolder(kInstalled);
        // Skipping here skips the whole class, the parsing tests included.
        if (!SoundServer::isInstalled())
            QSKIP("pulseaudio is not installed");
        server = new SoundServer();
        // Before any sound exists: the last routines added run first.
        qAddPostRoutine(stopServer);
        // Comes after the routine is registered, so the server object is cleaned up even when it
        // fails to start.
        QVERIFY(server->start());
    }

    void init()
    {
        m_workspace = std::make_unique<TestWorkspace>();
        m_workspace->makeFolders();
    }

    void cleanup() { m_workspace.reset(); }

    void parseWave_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("sampleFormat");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QByteArray>("expected");

        // 400 is a multiple of the frame sizes used in the good rows (2, 4 and 8 bytes), so
        // nothing is cut from the end unless a row adds to it.
        const QByteArray pcm = samples(400);
        const auto good = [&](const char* name, const QByteArray& bytes,
                              QAudioFormat::SampleFormat format, int channels, int rate,
                              const QByteArray& expected) {
            QTest::newRow(name) << bytes << true << int(format) << channels << rate << expected;
        };
        // The zeros are placeholders: parseWave() returns before comparing them.
        const auto bad = [](const char* name, const QByteArray& bytes) {
            QTest::newRow(name) << bytes << false << 0 << 0 << 0 << QByteArray();
        };
        const QByteArray mono16 = chunk("fmt ", fmtBody({}));
        const QByteArray data = chunk("data", pcm);

        good("16-bit mono", riff(mono16 + data), QAudioFormat::Int16, 1, 22050, pcm);
        good("8-bit stereo",
             riff(chunk("fmt ", fmtBody({.channels = 2, .rate = 8000, .bits = 8})) + data),
             QAudioFormat::UInt8, 2, 8000, pcm);
        good("32-bit", riff(chunk("fmt ", fmtBody({.rate = 48000, .bits = 32})) + data),
             QAudioFormat::Int32, 1, 48000, pcm);
        good("float",
             riff(chunk("fmt ", fmtBody({.tag = 3, .channels = 2, .rate = 44100, .bits = 32})) +
                  data),
             QAudioFormat::Float, 2, 44100, pcm);
        good("extensible", riff(chunk("fmt ", extensibleBody({.channels = 2}, 1)) + data),
             QAudioFormat::Int16, 2, 22050, pcm);
        // The three-byte body is followed by a padding byte. A reader that did not skip it would
        // look for the data chunk one byte too early.
        good("odd chunk before the data", riff(mono16 + chunk("LIST", "abc") + data),
             QAudioFormat::Int16, 1, 22050, pcm);
        // The claimed size is far beyond the end of the file; the samples that are really there
        // are expected, all 400 bytes.
        good("data chunk longer than the file", riff(mono16 + "data" + le32(0xFFFFFFFF) + pcm),
             QAudioFormat::Int16, 1, 22050, pcm);
        // 401 bytes in frames of 2 leave one over, which is dropped. In the row with a single byte
        // of 16-bit data nothing remains, and the file is refused.
        good("half a frame at the end", riff(mono16 + chunk("data", pcm + "x")),
             QAudioFormat::Int16, 1, 22050, pcm);

        bad("empty", QByteArray());
        bad("not RIFF", "RIFX" + riff(mono16 + data).mid(4));
        bad("RIFF but not WAVE", riff(mono16 + data, "AVI "));
        bad("no format chunk", riff(data));
        bad("data before format", riff(data + mono16));
        bad("no data chunk", riff(mono16));
        bad("empty data", riff(mono16 + chunk("data", QByteArray())));
        bad("one byte of 16-bit data", riff(mono16 + chunk("data", "x")));
        // The whole chunk has 8 + 16 = 24 bytes. Cut to 20, it still claims a body of 16 but holds
        // 12.
        bad("format chunk cut short", riff(mono16.left(20)));
        bad("compressed", riff(chunk("fmt ", fmtBody({.tag = 2, .bits = 4})) + data));
        bad("24-bit", riff(chunk("fmt ", fmtBody({.bits = 24})) + data));
        bad("no channels", riff(chunk("fmt ", fmtBody({.channels = 0})) + data));
        bad("rate 0", riff(chunk("fmt ", fmtBody({.rate = 0})) + data));
        bad("block size not the frame size",
            riff(chunk("fmt ", fmtBody({.blockAlign = 3})) + data));
        bad("extensible, compressed", riff(chunk("fmt ", extensibleBody({}, 2)) + data));
        // 24 of the 40 bytes remain, which ends the body just before the encoding. The chunk's
        // size agrees with the cut, so only the missing field gives it away.
        bad("extensible header cut short",
            riff(chunk("fmt ", extensibleBody({}, 1).left(24)) + data));
    }

    void parseWave()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readable);
        QFETCH(int, sampleFormat);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(QByteArray, expected);
        const std::optional<Sound::Wave> wave = Sound::parseWave(bytes);
        QCOMPARE(wave.has_value(), readable);
        // An unreadable file has no wave to look into, and the optional must not be dereferenced.
        if (!readable)
            return;
        QCOMPARE(int(wave->format.sampleFormat()), sampleFormat);
        QCOMPARE(wave->format.channelCount(), channels);
        QCOMPARE(wave->format.sampleRate(), rate);
        QCOMPARE(wave->samples, expected);
    }

    void installedSoundsAreReadable()
    {
        for (Sound* sound :
             {ProjectResources::LocalNotificationSound(), ProjectResources::WelcomeSound()}) {
            QVERIFY(sound);
            QCOMPARE(sound->format().sampleFormat(), QAudioFormat::Int16);
            QVERIFY(!sound->isPlaying());
        }
        QVERIFY(!Sound::fromFile(QDir(kInstalled).filePath(u"missing.wav"_s)));
    }

    // Heard once to its end; asking again while it plays changes nothing.
    void playsOnceToItsEnd()
    {
        Sound* sound = ProjectResources::LocalNotificationSound();
        QSignalSpy playing(sound, &Sound::playingChanged);
        QElapsedTimer t;
        t.start();
        QVERIFY(sound->play());
        QVERIFY(sound->isPlaying());
        // A second request is refused with false, and the count below shows that it sends no
        // signal either.
        QVERIFY(!sound->play());
        QCOMPARE(playing.size(), 1);
        QCOMPARE(playing.at(0).at(0).toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(!sound->isPlaying(), 20000);
        QCOMPARE(playing.size(), 2);
        QCOMPARE(playing.at(1).at(0).toBool(), false);
        // And again from the start.
        QVERIFY(sound->play());
        QVERIFY(sound->isPlaying());
        sound->stop();
        QVERIFY(!sound->isPlaying());
        // Two starts and two ends: stop() reports the end just as playing to the end does.
        QCOMPARE(playing.size(), 4);
    }

    void alertSoundIsNotDoubled()
    {
        WorkstationAlerts alerts;
        Sound* sound = ProjectResources::LocalNotificationSound();
        QSignalSpy playing(sound, &Sound::playingChanged);
        // Both calls go to the same sound. One playingChanged signal means that the second neither
        // restarted nor stopped it, and the empty log at the end that it was not reported as an
        // error.
        alerts.playSound();
        alerts.playSound();
        QVERIFY(sound->isPlaying());
        QCOMPARE(playing.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!sound->isPlaying(), 20000);
        QVERIFY(m_workspace->logLines().isEmpty());
    }

    void aboutWindowGreetsQuietly()
    {
        // Closing may already delete the window; the QPointer is then null, and the delete below
        // does nothing.
        QPointer<WAboutMe> window = WAboutMe::Instance();
        Sound* welcome = ProjectResources::WelcomeSound();
        QVERIFY(welcome->isPlaying());
        QCOMPARE(welcome->volume(), 0.2);
        // endsWhilePlaying() needs play() to return true for the welcome sound, which it would not
        // do while the sound is still playing.
        welcome->stop();
        window->close();
        delete window;
    }

    // The program ends while this sound plays: it stops with the application object.
    void endsWhilePlaying() { QVERIFY(ProjectResources::WelcomeSound()->play()); }
};

// Test functions run in the order they are declared, so endsWhilePlaying() has to stay the last
// one for the program to end with a sound playing. The application object then runs its post
// routines, stopServer() among them.
QTEST_MAIN(Test_sound)
#include "tst_sound.moc"
