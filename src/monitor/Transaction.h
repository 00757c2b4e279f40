#pragma once

class Database;

// Groups the writes of one pass or one drain into one commit. What was written stays written
// even when the batch ends early with an error, as it would without the transaction; when
// a transaction is already open on the connection, the writes simply join it.
class Transaction
{
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Database& m_db;
    bool m_began = false;
};
