#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A workspace database found damaged is remembered by a mark beside it ("<name>.damaged"), which
// survives the end of the program: the next start reads the page found damaged first and names
// the file again at once while it fails, until a restore from the backups replaces the file and
// the mark with it. A file whose page authenticates again (replaced by hand), or where it holds
// none of the data, loses its mark; a mark without a page has the file read whole.
namespace DamageMarks {

struct Mark
{
    QDateTime found;
    // The page found damaged, 0 when the words named none.
    qint64 page = 0;
    QString error;
};

// The mark of the database file.
QString markFile(const QString& databaseFile);
// Remembers the damage with the engine's words ("11: database disk image is malformed (page
// 5 fails its authentication)"); a mark already there is kept, with the first words. False when
// the mark cannot be written (a full disk): the file is named all the same.
bool remember(const QString& databaseFile, const QString& error);
std::optional<Mark> remembered(const QString& databaseFile);
bool forget(const QString& databaseFile);

} // namespace DamageMarks
