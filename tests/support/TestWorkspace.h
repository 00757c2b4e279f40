#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>

// A fresh application folder for one test: Paths point into it, and the folders and the
// log of the application live there. Removed when the test ends, unless it failed: then it
// stays and a warning names it.
class TestWorkspace
{
public:
    TestWorkspace();
    ~TestWorkspace();

    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const;

    // The lines of a log generation ("AppLog.dat" by default), without the trailing empty one.
    QStringList logLines(const QString& name = QStringLiteral("AppLog.dat")) const;
    // Only the messages of those lines (what follows the level and its separator).
    QStringList logMessages() const;

    // Creates System/, Workspace/Databases/Backups/.
    void makeFolders() const;

private:
    QTemporaryDir m_dir;
};

// Reads an encrypted database with a key through a fresh connection: the rows of a
// statement as lists of texts; throws nothing, returns an empty list when it cannot.
QList<QStringList> readRows(const QString& file, const QByteArray& key, const QString& sql);
// Reads an encrypted database with a key through the engine's own command-line program, in a
// process of its own: what it prints for the statement, a line per row ("|" between columns);
// empty when it cannot.
QString readByCommandLine(const QString& file, const QByteArray& key, const QString& sql);
// The bytes of an encrypted database file with a few bytes in the middle of every page but the
// first (which holds the schema) turned over, as a disk fault would: the file opens, and
// whatever a reader reads beyond the schema is damaged. With `lastPages`, only that many pages
// at the end of the file.
QByteArray withDamagedPages(QByteArray contents, qsizetype lastPages = -1);
// Turns a few bytes in the middle of one page of an encrypted database file over, as a disk
// fault would; pages counted from 1, as the engine counts them. False when the file cannot be
// written there.
bool damagePage(const QString& file, qint64 page);
// The free list's first trunk page of an encrypted database file and the leaves it lists, pages
// counted from 1; no trunk when the file has no free page.
std::pair<qint64, QList<qint64>> freeListOf(const QString& file, const QByteArray& key);
// Damages the engine's structure of an encrypted database file as a fault in its bookkeeping
// would, every page keeping its code: the free list lists a leaf of the table (a page that holds
// rows) as well, and every row still reads. The file needs free pages already, so that the page
// goes on the list as a leaf. The page; 0 when a step failed.
qint64 listRowsPageAsFree(const QString& file, const QByteArray& key, const QString& table);

// Another program holding a database file: the engine's command-line program opens it with the
// key and runs the statements ("BEGIN EXCLUSIVE", or a read inside "BEGIN"), then keeps the file
// and its locks until `release` or the end of the object.
class HoldingProgram
{
public:
    HoldingProgram(const QString& file, const QByteArray& key, const QString& statements);
    ~HoldingProgram();
    HoldingProgram(const HoldingProgram&) = delete;
    HoldingProgram& operator=(const HoldingProgram&) = delete;

    // Once the statements have run: true while the program holds the file.
    bool isHolding();
    // Ends the transaction and the program.
    void release();

private:
    QProcess m_program;
    bool m_holding = false;
};
