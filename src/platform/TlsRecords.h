#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

// Where the peer's TLS records end in the bytes of one connection. The TLS layer hands out
// only what whole records carry and keeps the part of a record that has not all arrived to
// itself, so that from above a close in the middle of a record looks like a close after it.
// This follows the records' headers, which TLS sends in clear, in the encrypted bytes as the
// TLS library (OpenSSL, under Qt's TLS layer) receives them.
//
// Only what OpenSSL documents for each moment is used. While Qt's TLS layer makes a session,
// the extra-data constructor that OpenSSL calls for it records the session's address and
// nothing more: the session is not built yet (OpenSSL 3.2 and later call it before the
// session has a method, and then copy the context's callbacks over any set there). Once the
// TLS layer has started the handshake, the session is whole, its greeting written and nothing
// of the server's read: then a callback on its input buffer sees every byte that the TLS
// layer hands it from the network, from the first. A session that is not in that state (no
// session or several were made, its input is no memory buffer or already has a callback,
// or bytes of the server reached it first) is not followed: every close of it counts as one
// between two records. Why is told once its handshake is done, once for each cause: a
// handshake that fails (a peer that never spoke TLS, such as a plain port) leaves no record to
// follow, whatever its bytes looked like.
class TlsRecords
{
public:
    // The cause, in words, and the peer ("host:port") of the first session it was seen in.
    using UnfollowedObserver = std::function<void(const QString& cause, const QString& peer)>;

    TlsRecords();
    ~TlsRecords();
    TlsRecords(const TlsRecords&) = delete;
    TlsRecords& operator=(const TlsRecords&) = delete;

    // Runs `start`, which makes a connection's TLS session on this thread and starts its
    // handshake (false when that failed at once), and from then on follows the records of
    // that session; forgets the records of an earlier one.
    void follow(const std::function<bool()>& start);
    // The handshake of the session that follow() started is done and its peer accepted: the
    // session speaks TLS, and whatever keeps its records from being followed is told now or,
    // when it comes later, then.
    void handshakeDone(const QString& host, int port);
    // Whether the bytes received so far end where a record ends; also when none came, and
    // always for a session that is not followed.
    bool atRecordEnd() const;
    // Whether the last session that follow() started is followed.
    bool isFollowing() const { return m_following; }

    // Told, on the thread that started it, of each cause that keeps a session whose handshake
    // was done from being followed, the first time it is seen after the observer is set. Set
    // by the application to log it.
    static void setUnfollowedObserver(UnfollowedObserver observer);
    // For tests: with a reason, no session is followed, for that reason.
    static void refuseFollowingForTests(const QString& reason);

    // The walk over one session's bytes, record by record.
    class Walk
    {
    public:
        void feed(const unsigned char* bytes, qint64 size);
        bool atRecordEnd() const { return m_headerBytes == 0 && m_bodyLeft == 0; }
        // Whether a header was no record's: the bytes were not followed from the first.
        bool lost() const { return m_lost; }

    private:
        static constexpr int HeaderBytes = 5;
        unsigned char m_header[HeaderBytes] = {};
        int m_headerBytes = 0;
        qint64 m_bodyLeft = 0;
        bool m_lost = false;
    };

    // What one session's followers share: the input buffer's callback and this object.
    struct Session;

private:
    std::shared_ptr<Session> m_session;
    // Why the session cannot be followed, told once its handshake is done; empty when it is.
    QString m_unfollowed;
    bool m_following = false;
};
