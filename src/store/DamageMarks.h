#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// A workspace database found damaged is remembered by a mark beside it ("<name>.damaged"), which
// survives the end of the program: the next start reads the page found damaged first and names
// the file again at once while it fails; else the file is read whole, and the mark goes only
// once that reading finds it sound, or once the file has been replaced (a restore from the
// backups removes the mark with the file it replaces). A mark keeps a page only where its
// words say that this page of this file fails its authentication; other words (the engine's
// check naming tree pages, a message naming pages of two files) keep none.
namespace DamageMarks {

struct Mark
{
    QDateTime found;
    // The page found damaged, 0 when the words named none of this file's own.
    qint64 page = 0;
    QString error;
    // What the file was when it was found damaged (a digest of its first page, which every
    // commit rewrites): empty when unknown, as in a mark of an earlier release.
    QByteArray file;
};

// The mark of the database file.
QString markFile(const QString& databaseFile);
// Remembers the damage with the engine's words ("11: database disk image is malformed (page
// 5 fails its authentication)"); a mark already there is kept, with the first words. False when
// the mark cannot be written (a full disk): the file is named all the same.
bool remember(const QString& databaseFile, const QString& error);
std::optional<Mark> remembered(const QString& databaseFile);
// Whether the file is another than the one the mark was made for (put in its place since, or
// written by another program); false where that cannot be told.
bool replaced(const QString& databaseFile, const Mark& mark);
bool forget(const QString& databaseFile);

} // namespace DamageMarks
