/*
 * Gives a test its own application folder and ways to look at encrypted databases from outside the
 * application: through a fresh connection, through the sqlcipher program or page by page.
 * TestWorkspace points the process-wide Paths at its folder while it lives, so two at once would
 * disturb each other. HoldingProgram runs statements in another process and keeps it connected
 * until release(), so a test can meet the locks they take. The page helpers damage or rearrange
 * files on purpose, and listRowsPageAsFree() uses freeListOf() to confirm its result.
 */
#include "support/TestWorkspace.h"

#include "platform/Database.h"
#include "platform/EncryptedPages.h"
#include "platform/Paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QtEndian>

#include <algorithm>

using namespace Qt::StringLiterals;

TestWorkspace::TestWorkspace()
{
    Paths::setApplicationDir(m_dir.path());
}

TestWorkspace::~TestWorkspace()
{
    // The members are destroyed after this body, so Paths stops pointing into the folder before it
    // is removed.
    Paths::setApplicationDir(QString());
    // The databases and the log of a failed test are what explains it.
    if (QTest::currentTestFailed()) {
        m_dir.setAutoRemove(false);
        qWarning("The failed test's workspace stays in %s", qUtf8Printable(m_dir.path()));
    }
}

QString TestWorkspace::file(const QString& relative) const
{
    return QDir(m_dir.path()).filePath(relative);
}

QStringList TestWorkspace::logLines(const QString& name) const
{
    QFile log(file(u"System/"_s + name));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    // A closing line break leaves an empty last part that is not a line: "a\nb\n" gives two lines,
    // and an empty log none.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList TestWorkspace::logMessages() const
{
    QStringList messages;
    for (const QString& line : logLines()) {
        // The search begins at character 22, so a separator earlier in the line does not count.
        // The message starts three characters after the one found, and a line without one is kept
        // whole.
        const int second = line.indexOf(u" | "_s, 22);
        messages.append(second < 0 ? line : line.mid(second + 3));
    }
    return messages;
}

void TestWorkspace::makeFolders() const
{
    QDir().mkpath(Paths::systemDir());
    QDir().mkpath(Paths::backupsDir());
}

QList<QStringList> readRows(const QString& file, const QByteArray& key, const QString& sql)
{
    // The connection lasts for this call only, so it leaves no lock behind. A failed connection or
    // query looks the same to the caller as a query without rows.
    Database db(file, key);
    if (!db.connect())
        return {};
    const auto rows = db.select(sql);
    if (!rows)
        return {};
    QList<QStringList> result;
    for (int i = 0; i < rows->rowCount(); ++i)
        result.append(rows->row(i));
    return result;
}

QString readByCommandLine(const QString& file, const QByteArray& key, const QString& sql)
{
    QProcess program;
    // With -bail the program stops at the first SQL error and exits with a code other than 0,
    // which becomes a null string below.
    program.start(u"sqlcipher"_s, {u"-batch"_s, u"-bail"_s, file});
    if (!program.waitForStarted())
        return QString();
    // A quote inside an SQL string is written twice: the key it's is sent as 'it''s'.
    QByteArray quoted = key;
    quoted.replace('\'', "''");
    program.write("PRAGMA key = '" + quoted + "';\n" + sql.toUtf8() + ";\n");
    program.closeWriteChannel();
    if (!program.waitForFinished(120000) || program.exitCode() != 0)
        return QString();
    return QString::fromUtf8(program.readAllStandardOutput());
}

HoldingProgram::HoldingProgram(const QString& file, const QByteArray& key,
                               const QString& statements)
{
    m_program.start(u"sqlcipher"_s, {u"-batch"_s, file});
    if (!m_program.waitForStarted())
        return;
    QByteArray quoted = key;
    quoted.replace('\'', "''");
    // The last SELECT prints its word after the statements before it have been run, which is what
    // isHolding() waits for. The input stays open, so the program waits for more and keeps its
    // connection.
    m_program.write("PRAGMA key = '" + quoted + "';\n" + statements.toUtf8() +
                    ";\nSELECT 'holding';\n");
}

HoldingProgram::~HoldingProgram()
{
    release();
}

bool HoldingProgram::isHolding()
{
    QElapsedTimer waited;
    waited.start();
    // Waits in steps of at most a second, about 120 seconds in all, and stops early when the
    // program ends. Reading takes the word out of the output, so m_holding remembers it for later
    // calls.
    while (!m_holding && m_program.state() == QProcess::Running && !waited.hasExpired(120000)) {
        m_program.waitForReadyRead(1000);
        m_holding = m_program.readAllStandardOutput().contains("holding");
    }
    return m_holding && m_program.state() == QProcess::Running;
}

void HoldingProgram::release()
{
    // A program that never started or was already released needs nothing more, so the destructor
    // may follow an earlier release().
    if (m_program.state() == QProcess::NotRunning)
        return;
    m_program.write("ROLLBACK;\n.quit\n");
    m_program.closeWriteChannel();
    if (!m_program.waitForFinished(120000))
        m_program.kill();
    m_holding = false;
}

QByteArray withDamagedPages(QByteArray contents, qsizetype lastPages)
{
    // Pages of the engine's default size for encrypted files.
    constexpr qsizetype kPageSize = 1024;
    // The first page is left intact in both cases. A negative count damages everything after it;
    // otherwise, with 10 pages and lastPages 3, the start is (10 - 3) * 1024 = 7168, which is page
    // 8. A count as large as the file is held at page 2 by the maximum.
    const qsizetype first =
        lastPages < 0 ? kPageSize
                      : std::max(kPageSize, (contents.size() / kPageSize - lastPages) * kPageSize);
    for (qsizetype page = first; page < contents.size(); page += kPageSize) {
        const qsizetype at = page + kPageSize / 2;
        // Inverting is sure to change each byte whatever it held, which a fixed value is not.
        for (qsizetype i = at; i < at + 16 && i < contents.size(); ++i)
            contents[i] = static_cast<char>(~contents.at(i));
    }
    return contents;
}

bool damagePage(const QString& file, qint64 page)
{
    constexpr qint64 kPageSize = 1024;
    QFile f(file);
    // Pages count from 1: the bytes of page 3 begin at 2 * 1024 + 512 = 2560. The file must hold
    // the whole page, or it is left as it was.
    const qint64 at = (page - 1) * kPageSize + kPageSize / 2;
    if (page < 1 || !f.open(QIODevice::ReadWrite) || f.size() < page * kPageSize || !f.seek(at))
        return false;
    QByteArray bytes = f.read(16);
    for (char& byte : bytes)
        byte = static_cast<char>(~byte);
    // Reading moved the position 16 bytes on, so it must go back before the write.
    return f.seek(at) && f.write(bytes) == bytes.size();
}

// Gives the first trunk page and the leaves it lists, without following it to further trunks. An
// empty free list gives 0 and no leaves.
std::pair<qint64, QList<qint64>> freeListOf(const QString& file, const QByteArray& key)
{
    EncryptedPages pages(file, Database::rawKey(file, key));
    const auto field = [](const QByteArray& bytes, qsizetype at) {
        return qint64(qFromBigEndian<quint32>(bytes.constData() + at));
    };
    // The first page's contents begin after its 16 bytes of salt: the header's fields at 32
    // (the first trunk) lie 16 bytes earlier.
    const QByteArray first = pages.read(1);
    if (first.size() < 100)
        return {};
    const qint64 trunk = field(first, 32 - 16);
    const QByteArray listing = trunk > 0 ? pages.read(trunk) : QByteArray();
    QList<qint64> leaves;
    // A trunk page holds the count of its leaves at 4 and their numbers from 8 on, four bytes
    // each, so the third is at 16.
    for (qint64 i = 0; listing.size() >= 8 && i < field(listing, 4); ++i)
        leaves.append(field(listing, 8 + 4 * i));
    return {trunk, leaves};
}

// Puts a page that still holds rows of the table on the free list and returns its number, or 0
// when a step fails. The table keeps pointing to that page, so the file is deliberately
// inconsistent afterwards.
qint64 listRowsPageAsFree(const QString& file, const QByteArray& key, const QString& table)
{
    const auto roots =
        readRows(file, key, u"SELECT rootpage FROM sqlite_master WHERE name = '%1'"_s.arg(table));
    if (roots.size() != 1)
        return 0;
    // Down the tree by the first child of each inner page, to a leaf.
    EncryptedPages pages(file, Database::rawKey(file, key));
    constexpr char kInnerTable = 0x05;
    constexpr char kLeafTable = 0x0d;
    qint64 page = roots.first().first().toLongLong();
    for (QByteArray contents = pages.read(page); page > 1 && contents.size() > 12;
         contents = pages.read(page)) {
        if (contents.at(0) == kLeafTable)
            break;
        if (contents.at(0) != kInnerTable)
            return 0;
        // The header of an inner page takes 12 bytes and the cell offsets follow, so the first
        // offset is at 12. A cell starts with the page number of its left child. An offset too
        // close to the end gives page 0, which ends the walk and makes the method return 0.
        const quint16 cell = qFromBigEndian<quint16>(contents.constData() + 12);
        page =
            cell + 4 <= contents.size() ? qFromBigEndian<quint32>(contents.constData() + cell) : 0;
    }
    if (page <= 1)
        return 0;
    // A second table on the same page, dropped without the engine's secure deletion: the page
    // goes on the free list, its rows as they were.
    {
        // This connection writes the table Shared only as a row of the schema. It must close
        // before the next one opens, which then reads the schema anew and knows the table it is to
        // drop.
        Database db(file, key);
        if (!db.connect() || !db.execute(u"PRAGMA writable_schema = ON"_s) ||
            !db.execute(u"INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES "
                        "('table', 'Shared', 'Shared', ?, 'CREATE TABLE Shared (a)')"_s,
                        {QString::number(page)}))
            return 0;
    }
    Database db(file, key);
    if (!db.connect() || !db.execute(u"PRAGMA secure_delete = OFF"_s) ||
        !db.execute(u"DROP TABLE Shared"_s))
        return 0;
    const auto [trunk, leaves] = freeListOf(file, key);
    // Only a leaf counts. If the free list was empty, the dropped page becomes the trunk itself,
    // the list is written over its start, and the result is 0.
    return leaves.contains(page) ? page : 0;
}
