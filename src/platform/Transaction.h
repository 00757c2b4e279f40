#pragma once

#include <QString>

class Database;

// Groups the writes of one pass or one drain into one commit. Nothing is committed unless
// commit() is called: a batch left by an error is rolled back. When a transaction is already
// open on the connection, the writes simply join it and commit() leaves it to its owner.
class Transaction
{
public:
    enum class Lock {
        Deferred,
        // The write lock is taken at the start, so a reader elsewhere makes the begin fail
        // instead of the commit.
        Exclusive,
    };

    explicit Transaction(Database& db, Lock lock = Lock::Deferred);
    // The write lock of the connection's own file alone, taken at the start through a write of
    // one of its tables that changes nothing (Database::beginWriting): a commit that writes no
    // attached file then needs no super-journal. A reader elsewhere can still make the commit
    // fail.
    Transaction(Database& db, const QString& ownTable);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // False when the transaction could not begin (the database is busy or not connected).
    bool isOpen() const { return m_open; }
    // Commits; a failed commit is rolled back, and errorString() says why.
    bool commit();
    void rollback();
    const QString& errorString() const { return m_error; }
    // The engine's code of that failure (0 when the connection was not there).
    int errorCode() const { return m_errorCode; }

private:
    // Joins a transaction already open; false when none is.
    bool joinOpen();
    // Keeps the connection's error.
    void failed();

    Database& m_db;
    bool m_open = false;
    bool m_owned = false;
    QString m_error;
    int m_errorCode = 0;
};
