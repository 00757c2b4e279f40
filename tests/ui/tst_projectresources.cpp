/*
 * Checks the constant file types and the pictures, sounds and guides that ProjectResources loads
 * from a folder. Tests with missing, broken or made-up files point setFolder at a temporary
 * folder, and cleanup points it back, since that folder is gone when the test ends. They rely on
 * setFolder dropping what was loaded before. The kinds differ after a failed load: a picture is
 * looked for again at the next call, while a sound or a guide stays missing even once its file is
 * there.
 */
#include "core/FileTypes.h"
#include "ui/resources/ProjectResources.h"
#include "ui/resources/Sound.h"

#include <QPixmap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

using PictureAccessor = const QPixmap* (*)();
using ResourceFound = bool (*)();

const QString kInstalled = QStringLiteral(VLM_RESOURCES_DIR);

void copyInstalled(const QString& name, const QString& folder)
{
    // QFile::copy does not overwrite, so the target folder must not hold the file yet. A failed
    // check leaves only this helper: the calling test is marked as failed but runs on.
    QVERIFY(QFile::copy(QDir(kInstalled).filePath(name), QDir(folder).filePath(name)));
}

} // namespace

// QTest carries its columns through QMetaType. The macro specialises a template of Qt's, so it has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(PictureAccessor)
Q_DECLARE_METATYPE(ResourceFound)
Q_DECLARE_METATYPE(const FileType*)

class Test_projectresources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ProjectResources::setFolder(kInstalled); }
    void cleanup() { ProjectResources::setFolder(kInstalled); }

    void fileTypes_data()
    {
        QTest::addColumn<const FileType*>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extensions");
        QTest::addColumn<QString>("macType");
        QTest::addColumn<QString>("macCreator");
        QTest::addColumn<QString>("filter");
        const auto row = [](const char* name, const FileType* type, const char* display,
                            const char* extensions, const char* macType, const char* macCreator,
                            const char* filter) {
            QTest::newRow(name) << type << QString::fromUtf8(display)
                                << QString::fromUtf8(extensions) << QString::fromUtf8(macType)
                                << QString::fromUtf8(macCreator) << QString::fromUtf8(filter);
        };
        // The filter follows from the extension list: ".txt;.text" becomes "(*.txt *.text)" and
        // the single ".db" becomes "(*.db)".
        row("project text", &ProjectFileTypes::UnicodeText(), "Unicode Text", ".txt;.text", "TEXT",
            "????", "Unicode Text (*.txt *.text)");
        row("configuration text", &ConfigFileTypes::UnicodeText(), "Unicode Text", ".txt;.text",
            "TEXT", "????", "Unicode Text (*.txt *.text)");
        row("internal database", &ConfigFileTypes::InternalDatabase(), "Internal database", ".db",
            "", "", "Internal database (*.db)");
    }

    void fileTypes()
    {
        QFETCH(const FileType*, type);
        QFETCH(QString, name);
        QFETCH(QString, extensions);
        QFETCH(QString, macType);
        QFETCH(QString, macCreator);
        QFETCH(QString, filter);
        QCOMPARE(type->displayName, name);
        QCOMPARE(type->extensions, extensions);
        QCOMPARE(type->macType, macType);
        QCOMPARE(type->macCreator, macCreator);
        QCOMPARE(type->filter(), filter);
    }

    void fileTypesAreMadeOnce()
    {
        const FileType* before = &ConfigFileTypes::UnicodeText();
        // A further Init must leave the object where it is, or a pointer taken earlier, like the
        // one in "before", would point to nothing. The two classes hold separate objects although
        // their text types have equal values.
        ProjectFileTypes::Init();
        ConfigFileTypes::Init();
        QCOMPARE(&ConfigFileTypes::UnicodeText(), before);
        QVERIFY(&ProjectFileTypes::UnicodeText() != before);
    }

    // Every accessor finds its file among the generated ones; a size in the name is the size.
    void everyPictureIsInstalled_data()
    {
        QTest::addColumn<PictureAccessor>("accessor");
        QTest::addColumn<QString>("file");
// The picture list calls this macro once per picture, so a picture added to the list gets its own
// row here. The macro must take whiteTransparent because the list passes it, but this test has no
// use for it.
#define VLM_ROW(name, file, whiteTransparent)                                                      \
    QTest::newRow(#name) << PictureAccessor(&ProjectResources::name) << QStringLiteral(file);
        VLM_PROJECT_PICTURES(VLM_ROW)
#undef VLM_ROW
    }

    void everyPictureIsInstalled()
    {
        QFETCH(PictureAccessor, accessor);
        QFETCH(QString, file);
        ProjectResources::setFolder(kInstalled);
        const QPixmap* picture = accessor();
        QVERIFY2(picture, qPrintable(file));
        QCOMPARE(accessor(), picture);
        // A name ending in _32x16.png has to hold a picture of 32 by 16 pixels. A file without a
        // size in its name is only checked for loading.
        static const QRegularExpression sized(u"_(\\d+)x(\\d+)\\.png$"_s);
        if (const auto match = sized.match(file); match.hasMatch())
            QCOMPARE(picture->size(), QSize(match.captured(1).toInt(), match.captured(2).toInt()));
    }

    void soundsAndGuidesAreInstalled()
    {
        ProjectResources::setFolder(kInstalled);
        for (Sound* sound :
             {ProjectResources::LocalNotificationSound(), ProjectResources::WelcomeSound()})
            QVERIFY(sound);
        QCOMPARE(ProjectResources::LocalNotificationSound()->source().fileName(),
                 u"LocalNotificationSound.WAV"_s);
        const QByteArray english = ProjectResources::UserGuide_english();
        const QByteArray german = ProjectResources::UserGuide_deutsch();
        QVERIFY(english.startsWith("%PDF-"));
        QVERIFY(german.startsWith("%PDF-"));
        QVERIFY(english != german);
        // Real guides, not a title page.
        static const QRegularExpression page(u"/Type\\s*/Page[^s]"_s);
        // Latin-1 turns each byte into one character, so the binary parts of the PDF cannot upset
        // the search. The [^s] keeps "/Pages" out of the count.
        QVERIFY(QString::fromLatin1(english).count(page) >= 3);
    }

    void missingPictureIsLookedForAgain()
    {
        QTemporaryDir folder;
        ProjectResources::setFolder(folder.path());
        QVERIFY(!ProjectResources::ResourceAdd());
        copyInstalled(u"ResourceAdd.png"_s, folder.path());
        const QPixmap* found = ProjectResources::ResourceAdd();
        QVERIFY(found);
        // The second call must return the same object: a picture that was found is kept, while a
        // miss is not.
        QCOMPARE(ProjectResources::ResourceAdd(), found);
    }

    // A file that is there but holds no picture or sound reads as nothing.
    void unreadableFileReadsAsNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<ResourceFound>("found");
        QTest::newRow("picture") << u"SadFace.png"_s << ResourceFound([] {
            return ProjectResources::SadFace() != nullptr;
        });
        QTest::newRow("sound") << u"LocalNotificationSound.WAV"_s << ResourceFound([] {
            return ProjectResources::LocalNotificationSound() != nullptr;
        });
    }

    void unreadableFileReadsAsNothing()
    {
        QFETCH(QString, file);
        QFETCH(ResourceFound, found);
        QTemporaryDir folder;
        QFile broken(QDir(folder.path()).filePath(file));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The RIFF and WAVE marks make the start look like a sound file, so a look at the first
        // bytes alone would not be enough to refuse it.
        broken.write("RIFF....WAVEnot a picture or a sound");
        broken.close();
        ProjectResources::setFolder(folder.path());
        QVERIFY(!found());
    }

    void logoWhiteIsTransparent()
    {
        const QImage logo = ProjectResources::VLMLogo1()->toImage();
        QCOMPARE(qAlpha(logo.pixel(0, 0)), 0);
        // The inner ring (radius 94 around the centre) stays opaque.
        QCOMPARE(qAlpha(logo.pixel(128, 34)), 255);
    }

    void missingSoundStaysMissing()
    {
        QTemporaryDir folder;
        ProjectResources::setFolder(folder.path());
        QVERIFY(!ProjectResources::LocalNotificationSound());
        copyInstalled(u"LocalNotificationSound.WAV"_s, folder.path());
        // The miss above is remembered: the file is in the folder now, yet the sound is not looked
        // for again, unlike a picture.
        QVERIFY(!ProjectResources::LocalNotificationSound());
        // The other sound was never asked for: it is found.
        copyInstalled(u"WelcomeSound.wav"_s, folder.path());
        Sound* welcome = ProjectResources::WelcomeSound();
        QVERIFY(welcome);
        QCOMPARE(ProjectResources::WelcomeSound(), welcome);
    }

    void guideIsReturnedByteForByte()
    {
        QTemporaryDir folder;
        // Line ends, a NUL and bytes that are no UTF-8, then every byte value.
        QByteArray bytes = QByteArrayLiteral("%PDF-1.4\r\n\x00\xff\xfe line\nend");
        for (int i = 0; i < 256; ++i)
            bytes.append(static_cast<char>(i));
        // Opened without the Text flag below, so QFile writes the bytes without changing the line
        // ends.
        QFile guide(QDir(folder.path()).filePath(u"UserGuide_english.pdf"_s));
        QVERIFY(guide.open(QIODevice::WriteOnly));
        guide.write(bytes);
        guide.close();
        ProjectResources::setFolder(folder.path());
        QCOMPARE(ProjectResources::UserGuide_english(), bytes);
        QVERIFY(ProjectResources::UserGuide_deutsch().isEmpty());
        // Tried once: a guide added later is not seen in this run.
        copyInstalled(u"UserGuide_deutsch.pdf"_s, folder.path());
        QVERIFY(ProjectResources::UserGuide_deutsch().isEmpty());
    }
};

QTEST_MAIN(Test_projectresources)
#include "tst_projectresources.moc"
