/*
 * Serves pictures, sounds and documents from one folder through a cache keyed by file name. The
 * accessors at the end pass fixed names to picture(), sound() or document(), which find or create
 * the slot, load the file if needed and hand back what the slot holds. Sounds have a shorter life
 * than the rest: loading the first one registers a routine that destroys them when the application
 * object goes.
 */
#include "ui/resources/ProjectResources.h"

#include "ui/resources/Sound.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct SoundSlot
{
    // Tells a file not yet asked for from one that failed: sound is null in both cases.
    bool tried = false;
    std::unique_ptr<Sound> sound;
};

struct DocumentSlot
{
    bool tried = false;
    QByteArray bytes;
};

struct Caches
{
    QString folder;
    std::map<QString, std::unique_ptr<QPixmap>> pictures;
    std::map<QString, SoundSlot> sounds;
    std::map<QString, DocumentSlot> documents;
};

Caches& caches()
{
    static Caches all;
    return all;
}

QString resourceFile(const QString& name)
{
    return QDir(ProjectResources::folder()).filePath(name);
}

// Only a successful load fills the slot, so a missing picture is looked for again next time.
const QPixmap* picture(const QString& file, bool whiteTransparent)
{
    std::unique_ptr<QPixmap>& slot = caches().pictures[file];
    if (slot)
        return slot.get();
    QPixmap loaded;
    if (!loaded.load(resourceFile(file), "PNG"))
        return nullptr;
    // Only exactly white pixels turn transparent; a nearly white one such as 254, 255, 255 stays
    // opaque.
    if (whiteTransparent)
        loaded.setMask(loaded.createMaskFromColor(Qt::white, Qt::MaskInColor));
    slot = std::make_unique<QPixmap>(loaded);
    return slot.get();
}

bool releaseRegistered = false;

// Sounds play through the audio system, which must be let go while the application object
// still exists: they end with it, not at the end of the process.
void releaseSounds()
{
    // The next sound loaded after this, for example once setFolder() has emptied the slots,
    // registers the routine again.
    releaseRegistered = false;
    // The slots keep tried set, so a later call returns null instead of loading the sound again.
    for (auto& [file, slot] : caches().sounds)
        slot.sound.reset();
}

Sound* sound(const QString& file)
{
    SoundSlot& slot = caches().sounds[file];
    if (!slot.tried) {
        slot.tried = true;
        slot.sound = Sound::fromFile(resourceFile(file));
        if (slot.sound && !releaseRegistered) {
            releaseRegistered = true;
            qAddPostRoutine(releaseSounds);
        }
    }
    return slot.sound.get();
}

QByteArray document(const QString& file)
{
    DocumentSlot& slot = caches().documents[file];
    if (!slot.tried) {
        slot.tried = true;
        QFile source(resourceFile(file));
        if (source.open(QIODevice::ReadOnly))
            slot.bytes = source.readAll();
    }
    return slot.bytes;
}

} // namespace

namespace ProjectResources {

QString folder()
{
    if (!caches().folder.isEmpty())
        return caches().folder;
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"Resources"_s);
}

void setFolder(const QString& dir)
{
    Caches& all = caches();
    // Destroys the cached pictures and sounds, so pointers handed out before this call must not be
    // used again.
    all = Caches();
    all.folder = dir;
}

// Each row becomes one accessor: VLMLogo1() returns picture("VLM Logo 1.png", true).
#define VLM_DEFINE_PICTURE(name, file, whiteTransparent)                                           \
    const QPixmap* name()                                                                          \
    {                                                                                              \
        return picture(QStringLiteral(file), whiteTransparent);                                    \
    }
VLM_PROJECT_PICTURES(VLM_DEFINE_PICTURE)
#undef VLM_DEFINE_PICTURE

Sound* LocalNotificationSound()
{
    return sound(u"LocalNotificationSound.WAV"_s);
}

Sound* WelcomeSound()
{
    return sound(u"WelcomeSound.wav"_s);
}

QByteArray UserGuide_deutsch()
{
    return document(u"UserGuide_deutsch.pdf"_s);
}

QByteArray UserGuide_english()
{
    return document(u"UserGuide_english.pdf"_s);
}

} // namespace ProjectResources
