#include "platform/TlsRecords.h"

#include <QScopeGuard>
#include <QSet>
#include <QTimer>

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

struct TlsRecords::Session
{
    Walk walk;
    // Set once the handshake is done, with the peer: a walk lost from then on is told.
    bool handshakeDone = false;
    QString host;
    int port = 0;
};

namespace {

using Holder = std::shared_ptr<TlsRecords::Session>;
using Sessions = std::vector<SSL*>;

// The sessions that the TLS library makes on this thread while follow() runs and that it has
// not ended again.
thread_local Sessions* t_made = nullptr;

struct Reporting
{
    TlsRecords::UnfollowedObserver observer;
    // The causes told since the observer was set.
    QSet<QString> told;
    QString refusedForTests;
};

Reporting& reporting()
{
    // Never destroyed: sessions may end while the program ends.
    static auto* state = new Reporting;
    return *state;
}

void tellUnfollowed(const QString& cause, const QString& host, int port)
{
    Reporting& state = reporting();
    if (!state.observer || state.told.contains(cause))
        return;
    state.told.insert(cause);
    state.observer(cause, host + u':' + QString::number(port));
}

QString readOutOfStep()
{
    return u"the session's records were read out of step"_s;
}

// OpenSSL may call these while a session is half made or half ended: they only note its
// address, and never call into it.
void onNewSession(void* parent, void*, CRYPTO_EX_DATA*, int, long, void*)
{
    if (t_made && parent)
        t_made->push_back(static_cast<SSL*>(parent));
}

void onFreeSession(void* parent, void*, CRYPTO_EX_DATA*, int, long, void*)
{
    if (t_made)
        t_made->erase(std::remove(t_made->begin(), t_made->end(), parent), t_made->end());
}

// Registered once: from then on the TLS library tells of every session it makes and ends.
void watchSessions()
{
    [[maybe_unused]] static const int index =
        SSL_get_ex_new_index(0, nullptr, onNewSession, nullptr, onFreeSession);
}

char* asCallbackArgument(Holder* holder)
{
    return static_cast<char*>(static_cast<void*>(holder));
}

// The bytes the TLS layer puts into the session's input, as they came from the network. The
// holder lives as long as the input: it goes when the input is freed with its session.
long onInput(BIO* input, int operation, const char* bytes, size_t, int, long, int result,
             size_t* processed)
{
    auto* holder = static_cast<Holder*>(static_cast<void*>(BIO_get_callback_arg(input)));
    if (operation == (BIO_CB_WRITE | BIO_CB_RETURN) && result > 0 && processed) {
        TlsRecords::Session& session = **holder;
        const bool wasLost = session.walk.lost();
        session.walk.feed(reinterpret_cast<const unsigned char*>(bytes), qint64(*processed));
        // Lost during the handshake, it is told if the handshake succeeds; lost after it, it is
        // told from the event loop, not from inside the TLS library.
        if (session.walk.lost() && !wasLost && session.handshakeDone)
            QTimer::singleShot(0, [host = session.host, port = session.port] {
                tellUnfollowed(readOutOfStep(), host, port);
            });
    } else if (operation == BIO_CB_FREE) {
        BIO_set_callback_arg(input, nullptr);
        delete holder;
    }
    return result;
}

// Nothing of the server has been handed to the session yet, neither read nor waiting. The
// TLS layer gives a session only what the server sent, and the server speaks only after the
// greeting that the start wrote, so this holds unless it spoke first; a whole record taken
// that way leaves the walk out of step, which it finds in the next header it reads.
bool givenNothingYet(SSL* session, BIO* input)
{
    return SSL_has_pending(session) == 0 && BIO_ctrl_pending(input) == 0;
}

// Why the session just made cannot be followed, or nothing when its input is now watched.
QString attach(const Sessions& made, const Holder& followed)
{
    if (!reporting().refusedForTests.isEmpty())
        return reporting().refusedForTests;
    if (made.empty())
        return u"the TLS layer made no OpenSSL session that this program can see"_s;
    if (made.size() > 1)
        return u"the TLS layer made %1 OpenSSL sessions for one connection"_s.arg(made.size());
    // The session is whole now: the TLS layer made it and started its handshake.
    SSL* session = made.front();
    BIO* input = SSL_get_rbio(session);
    if (!input || BIO_method_type(input) != BIO_TYPE_MEM)
        return u"the session's input is not a memory buffer"_s;
    if (BIO_get_callback_ex(input))
        return u"the session's input is already watched"_s;
    if (!givenNothingYet(session, input))
        return u"bytes of the server reached the session before it could be followed"_s;
    auto* holder = new Holder(followed);
    BIO_set_callback_arg(input, asCallbackArgument(holder));
    BIO_set_callback_ex(input, onInput);
    return {};
}

} // namespace

void TlsRecords::Walk::feed(const unsigned char* bytes, qint64 size)
{
    while (size > 0 && !m_lost) {
        if (m_bodyLeft > 0) {
            const qint64 taken = std::min(size, m_bodyLeft);
            m_bodyLeft -= taken;
            bytes += taken;
            size -= taken;
            continue;
        }
        m_header[m_headerBytes++] = *bytes++;
        --size;
        if (m_headerBytes == HeaderBytes) {
            // Type, version, then the length of the record's body, high byte first. Every
            // record of TLS and SSL 3 has a type from 20 (the switch to the new cipher) to 24
            // (heartbeat) and a version of major 3: a header without them was read out of step.
            if (m_header[0] < 20 || m_header[0] > 24 || m_header[1] != 3) {
                m_lost = true;
                return;
            }
            m_bodyLeft = (qint64(m_header[3]) << 8) | m_header[4];
            m_headerBytes = 0;
        }
    }
}

TlsRecords::TlsRecords() : m_session(std::make_shared<Session>())
{
}

TlsRecords::~TlsRecords() = default;

void TlsRecords::follow(const std::function<bool()>& start)
{
    watchSessions();
    m_session = std::make_shared<Session>();
    m_unfollowed.clear();
    m_following = false;
    Sessions made;
    bool started = false;
    {
        const auto restore =
            qScopeGuard([before = std::exchange(t_made, &made)] { t_made = before; });
        started = start();
    }
    // A handshake that could not start has failed already; there is nothing to follow.
    if (!started)
        return;
    m_unfollowed = attach(made, m_session);
    m_following = m_unfollowed.isEmpty();
}

void TlsRecords::handshakeDone(const QString& host, int port)
{
    m_session->handshakeDone = true;
    m_session->host = host;
    m_session->port = port;
    if (!m_unfollowed.isEmpty())
        tellUnfollowed(m_unfollowed, host, port);
    else if (m_following && m_session->walk.lost())
        tellUnfollowed(readOutOfStep(), host, port);
}

bool TlsRecords::atRecordEnd() const
{
    return !m_following || m_session->walk.lost() || m_session->walk.atRecordEnd();
}

void TlsRecords::setUnfollowedObserver(UnfollowedObserver observer)
{
    reporting().observer = std::move(observer);
    reporting().told.clear();
}

void TlsRecords::refuseFollowingForTests(const QString& reason)
{
    reporting().refusedForTests = reason;
}
