#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// A second connection to an encrypted database that has stepped a SELECT once and keeps it
// unfinished, so its read lock stays on the file until it is finished or destroyed. Unlike a
// file permission, this stops a writer also when the tests run as root.
class SteppedReader
{
public:
    SteppedReader(const QString& file, const QByteArray& key, const QString& sql);
    ~SteppedReader();
    SteppedReader(const SteppedReader&) = delete;
    SteppedReader& operator=(const SteppedReader&) = delete;

    // Whether the first step gave a row: only then is the lock held.
    bool isHolding() const { return m_holding; }
    // Ends the statement and the connection, which lets go of the lock.
    void finish();

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    bool m_holding = false;
};

// "ok" when the file opens with the key and the engine finds it intact, else what it found.
QString integrityCheck(const QString& file, const QByteArray& key);
