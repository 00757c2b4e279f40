#include "platform/Database.h"

#include <QFile>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

struct StatementDeleter
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

QString quoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

RecordSet::RecordSet(QStringList columns, QList<QStringList> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows)), m_selected(m_rows),
      m_changed(m_rows.size())
{
}

int RecordSet::columnIndex(const QString& column) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString RecordSet::field(int row, const QString& column) const
{
    const int index = columnIndex(column);
    if (index < 0 || row < 0 || row >= m_rows.size())
        return QString();
    return m_rows.at(row).at(index);
}

void RecordSet::setField(int row, const QString& column, const QString& value)
{
    const int index = columnIndex(column);
    if (index < 0 || row < 0 || row >= m_rows.size())
        return;
    m_rows[row][index] = value;
    if (!m_changed[row].contains(index))
        m_changed[row].append(index);
}

QList<QPair<QString, QString>> RecordSet::changedFields(int row) const
{
    QList<QPair<QString, QString>> fields;
    for (int index : m_changed.at(row))
        fields.append({m_columns.at(index), m_rows.at(row).at(index)});
    return fields;
}

Database::Database(const QString& file, const QByteArray& key) : m_file(file), m_key(key)
{
}

Database::~Database()
{
    close();
}

QString Database::errorText() const
{
    return QString::number(m_errorCode) + u": "_s + m_errorMessage;
}

bool Database::fail(int code)
{
    m_errorCode = code;
    // The connection's message describes only an error the engine itself recorded; a code found
    // here (a placeholder count, a refused key) would otherwise read "not an error".
    m_errorMessage = m_db && sqlite3_errcode(m_db) == code
                         ? QString::fromUtf8(sqlite3_errmsg(m_db))
                         : QString::fromUtf8(sqlite3_errstr(code));
    return false;
}

bool Database::failWith(int code, const QString& message)
{
    m_errorCode = code;
    m_errorMessage = message;
    return false;
}

bool Database::open(int flags)
{
    close();
    m_errorCode = SQLITE_OK;
    m_errorMessage.clear();
    const QByteArray path = m_file.toUtf8();
    const int rc = sqlite3_open_v2(path.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc);
        close();
        return false;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    m_commits = 0;
    sqlite3_commit_hook(
        m_db,
        [](void* self) {
            ++static_cast<Database*>(self)->m_commits;
            return 0;
        },
        this);
    // A new connection: what the watcher knew of the old one no longer holds.
    m_rowChanges = RowChanges();
    m_dataVersion.reset();
    sqlite3_update_hook(
        m_db,
        [](void* self, int, const char*, const char* table, sqlite3_int64 rowid) {
            static_cast<Database*>(self)->recordRowChange(table, rowid);
        },
        this);
    const int keyed = sqlite3_key(m_db, m_key.constData(), static_cast<int>(m_key.size()));
    if (keyed != SQLITE_OK) {
        fail(keyed);
        close();
        return false;
    }
    // The key is only proven by a read: a wrong one shows as "file is not a database".
    const int probe =
        sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (probe != SQLITE_OK) {
        fail(probe);
        close();
        return false;
    }
    return true;
}

bool Database::connect()
{
    if (m_file.isEmpty() || !QFileInfo(m_file).isFile())
        return failWith(SQLITE_CANTOPEN, u"unable to open database file"_s);
    return open(SQLITE_OPEN_READWRITE);
}

bool Database::create()
{
    if (m_file.isEmpty() || QFileInfo::exists(m_file))
        return failWith(SQLITE_CANTOPEN, u"database file already exists"_s);
    // The engine writes nothing until the first change, and an empty file opens with any key
    // and takes the key of whoever writes first: write the encrypted header now.
    if (!open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) ||
        !execute(u"PRAGMA user_version = 0"_s)) {
        close();
        QFile::remove(m_file);
        return false;
    }
    return true;
}

void Database::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

namespace {

// Prepares one statement and binds the values in order.
int prepare(sqlite3* db, const QString& sql, const QStringList& values, Statement& out)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &raw, nullptr);
    out.reset(raw);
    if (rc != SQLITE_OK)
        return rc;
    if (!raw)
        return SQLITE_MISUSE; // empty statement text
    if (sqlite3_bind_parameter_count(raw) != values.size())
        return SQLITE_RANGE;
    for (int i = 0; i < values.size(); ++i) {
        const QByteArray value = values.at(i).toUtf8();
        rc = sqlite3_bind_text(raw, i + 1, value.constData(), static_cast<int>(value.size()),
                               SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace

bool Database::execute(const QString& sql, const QStringList& values)
{
    if (!m_db)
        return failWith(SQLITE_MISUSE, u"database is not connected"_s);
    Statement statement;
    int rc = prepare(m_db, sql, values, statement);
    if (rc != SQLITE_OK)
        return fail(rc);
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        return fail(rc);
    m_errorCode = SQLITE_OK;
    m_errorMessage.clear();
    return true;
}

std::optional<RecordSet> Database::select(const QString& sql, const QStringList& values)
{
    if (!m_db) {
        failWith(SQLITE_MISUSE, u"database is not connected"_s);
        return std::nullopt;
    }
    Statement statement;
    int rc = prepare(m_db, sql, values, statement);
    if (rc != SQLITE_OK) {
        fail(rc);
        return std::nullopt;
    }
    const int columnCount = sqlite3_column_count(statement.get());
    QStringList columns;
    for (int i = 0; i < columnCount; ++i)
        columns.append(QString::fromUtf8(sqlite3_column_name(statement.get(), i)));
    QList<QStringList> rows;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        QStringList row;
        row.reserve(columnCount);
        for (int i = 0; i < columnCount; ++i) {
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), i));
            const int size = sqlite3_column_bytes(statement.get(), i);
            row.append(text ? QString::fromUtf8(text, size) : QString());
        }
        rows.append(row);
    }
    if (rc != SQLITE_DONE) {
        fail(rc);
        return std::nullopt;
    }
    m_errorCode = SQLITE_OK;
    m_errorMessage.clear();
    return RecordSet(columns, rows);
}

bool Database::insertRecord(const QString& table, const Record& fields)
{
    QStringList names;
    QStringList marks;
    QStringList values;
    for (const auto& [name, value] : fields) {
        names.append(quoteIdentifier(name));
        marks.append(u"?"_s);
        values.append(value);
    }
    const QString sql = u"INSERT INTO "_s + quoteIdentifier(table) + u" ("_s + names.join(u", "_s) +
                        u") VALUES ("_s + marks.join(u", "_s) + u")"_s;
    return execute(sql, values);
}

bool Database::storeRow(const QString& table, const QString& keyColumn, const RecordSet& records,
                        int row)
{
    const auto changed = records.changedFields(row);
    if (changed.isEmpty())
        return true;
    const int keyIndex = records.columnIndex(keyColumn);
    if (keyIndex < 0)
        return failWith(SQLITE_MISUSE, u"the selection lacks its key column"_s);
    QStringList assignments;
    QStringList values;
    for (const auto& [name, value] : changed) {
        assignments.append(quoteIdentifier(name) + u" = ?"_s);
        values.append(value);
    }
    // The key as selected: a changed key field would otherwise miss its row.
    values.append(records.selectedField(row, keyIndex));
    const QString sql = u"UPDATE "_s + quoteIdentifier(table) + u" SET "_s +
                        assignments.join(u", "_s) + u" WHERE "_s + quoteIdentifier(keyColumn) +
                        u" = ?"_s;
    return execute(sql, values);
}

bool Database::beginTransaction()
{
    return execute(u"BEGIN TRANSACTION"_s);
}

bool Database::beginExclusive()
{
    return execute(u"BEGIN EXCLUSIVE TRANSACTION"_s);
}

bool Database::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

bool Database::hasTable(const QString& table)
{
    const auto rows =
        select(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"_s, {table});
    if (!rows)
        return false;
    if (rows->isEmpty())
        return failWith(SQLITE_NOTFOUND, u"no table "_s + table);
    return true;
}

bool Database::commit()
{
    return execute(u"COMMIT"_s);
}

bool Database::rollback()
{
    if (!m_db || sqlite3_get_autocommit(m_db))
        return true;
    return execute(u"ROLLBACK"_s);
}

void Database::watchRowChanges(const QString& table)
{
    m_watchedTable = table.toUtf8();
    m_rowChanges = RowChanges();
    m_dataVersion.reset();
}

void Database::recordRowChange(const char* table, qint64 rowid)
{
    if (m_rowChanges.all || m_watchedTable.isEmpty() || m_watchedTable != table)
        return;
    if (m_rowChanges.rowids.size() >= kMaxRowChanges) {
        m_rowChanges.all = true;
        m_rowChanges.rowids.clear();
        return;
    }
    m_rowChanges.rowids.insert(rowid);
}

Database::RowChanges Database::takeRowChanges()
{
    RowChanges taken = std::exchange(m_rowChanges, RowChanges{false, {}});
    std::optional<qint64> version;
    if (const auto rows = select(u"PRAGMA data_version"_s); rows && !rows->isEmpty())
        version = rows->row(0).value(0).toLongLong();
    if (!version || version != m_dataVersion)
        taken.all = true;
    m_dataVersion = version;
    if (m_watchedTable.isEmpty())
        taken.all = true;
    if (taken.all)
        taken.rowids.clear();
    return taken;
}

bool Database::rekey(const QByteArray& newKey)
{
    if (!m_db)
        return failWith(SQLITE_MISUSE, u"database is not connected"_s);
    if (inTransaction())
        return failWith(SQLITE_MISUSE, u"cannot change the key inside a transaction"_s);
    const QByteArray formerKey = m_key;
    // The engine answers SQLITE_OK even when another connection's lock kept the file under the
    // former key; this connection would then write pages under the new one and spoil the file.
    // Only a fresh connection tells which key the file has.
    const int rc = sqlite3_rekey(m_db, newKey.constData(), static_cast<int>(newKey.size()));
    close();
    m_key = newKey;
    if (open(SQLITE_OPEN_READWRITE))
        return true;
    m_key = formerKey;
    if (!open(SQLITE_OPEN_READWRITE))
        return failWith(m_errorCode,
                        u"neither key opens the file after the rekey: "_s + m_errorMessage);
    if (rc != SQLITE_OK)
        return fail(rc);
    // Most often another connection's lock stopped it: asking for the write lock names that.
    if (!beginExclusive())
        return failWith(m_errorCode, u"the file keeps its former key: "_s + m_errorMessage);
    rollback();
    return failWith(SQLITE_ERROR, u"the file keeps its former key"_s);
}
