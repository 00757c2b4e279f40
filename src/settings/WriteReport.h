#pragma once

#include <QString>

class Database;

// A store write that fails must leave a trace: a Warning naming the operation, what was lost
// and the database's own error. Every write of the program goes through here. Returns
// `written`, so that a caller can still act on the failure. A write that met damage logs
// nothing: the damage is named once, with its file, where it was found.
bool reportWrite(bool written, const Database& db, const QString& operation, const QString& what);
// The same with the error as a writer that keeps it told it ("code: message"): a writer that
// rolls back after a failure leaves the connection without one.
bool reportWrite(bool written, const QString& reason, const QString& operation,
                 const QString& what);

// The writes of one batch (a drain, a scheduler pass): while one is open, a failed write is
// noted in it instead of logged, and the batch's owner reports it once, not once per write.
class WriteBatch
{
public:
    WriteBatch();
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    bool failed() const { return !m_error.isEmpty(); }
    // The first failed write: what was lost and the database's error.
    const QString& errorString() const { return m_error; }

private:
    friend bool reportWrite(bool, const QString&, const QString&, const QString&);

    QString m_error;
    WriteBatch* m_outer;
};
