#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

// Where the peer's TLS records end in the bytes of one connection. The TLS layer hands out
// only what whole records carry and keeps the part of a record that has not all arrived to
// itself, so that from above a close in the middle of a record looks like a close after it.
// This follows the records' headers, which TLS sends in clear, in the encrypted bytes as the
// TLS library (OpenSSL, under Qt's TLS layer) receives them. Under another TLS library no
// session is followed, and every close counts as one between two records.
class TlsRecords
{
public:
    TlsRecords();
    ~TlsRecords();
    TlsRecords(const TlsRecords&) = delete;
    TlsRecords& operator=(const TlsRecords&) = delete;

    // Runs `start`, which begins a connection's TLS session on this thread, and from then on
    // follows the records of that session; forgets the records of an earlier one.
    void follow(const std::function<void()>& start);
    // Whether the bytes received so far end where a record ends; also when none came.
    bool atRecordEnd() const;

    // The walk over one session's bytes, record by record.
    class Walk
    {
    public:
        void feed(const unsigned char* bytes, qint64 size);
        bool atRecordEnd() const { return m_headerBytes == 0 && m_bodyLeft == 0; }

    private:
        static constexpr int HeaderBytes = 5;
        unsigned char m_header[HeaderBytes] = {};
        int m_headerBytes = 0;
        qint64 m_bodyLeft = 0;
    };

private:
    std::shared_ptr<Walk> m_walk;
};
