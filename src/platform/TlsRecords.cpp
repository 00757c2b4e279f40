#include "platform/TlsRecords.h"

#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace {

using Holder = std::shared_ptr<TlsRecords::Walk>;

// The walk for the sessions that the TLS library creates on this thread while follow() runs.
thread_local const Holder* t_following = nullptr;

// The walks of the sessions being followed. They are not kept in the sessions' own extra data:
// Qt's TLS layer writes to the slot after its own without taking it.
struct Followed
{
    QMutex mutex;
    std::unordered_map<const SSL*, Holder*> holders;
};

Followed& followed()
{
    // Never destroyed: sessions may end while the program ends.
    static auto* sessions = new Followed;
    return *sessions;
}

char* asCallbackArgument(Holder* holder)
{
    return static_cast<char*>(static_cast<void*>(holder));
}

// The bytes the TLS layer puts into the session's input, as they came from the network.
long onInput(BIO* input, int operation, const char* bytes, size_t, int, long, int result,
             size_t* processed)
{
    if (operation == (BIO_CB_WRITE | BIO_CB_RETURN) && result > 0 && processed) {
        auto* holder = static_cast<Holder*>(static_cast<void*>(BIO_get_callback_arg(input)));
        (*holder)->feed(reinterpret_cast<const unsigned char*>(bytes), qint64(*processed));
    }
    return result;
}

// The session's first message, its greeting, goes out before it reads a byte, and by then
// the TLS layer has given it its input: from here on every byte that arrives is seen.
void onFirstMessage(int, int, int, const void*, size_t, SSL* session, void* holder)
{
    SSL_set_msg_callback(session, nullptr);
    if (BIO* input = SSL_get_rbio(session)) {
        BIO_set_callback_arg(input, asCallbackArgument(static_cast<Holder*>(holder)));
        BIO_set_callback_ex(input, onInput);
    }
}

void onNewSession(void* parent, void*, CRYPTO_EX_DATA*, int, long, void*)
{
    if (!t_following)
        return;
    auto* session = static_cast<SSL*>(parent);
    auto* holder = new Holder(*t_following);
    {
        const QMutexLocker lock(&followed().mutex);
        followed().holders[session] = holder;
    }
    SSL_set_msg_callback(session, onFirstMessage);
    SSL_set_msg_callback_arg(session, holder);
}

void onFreeSession(void* parent, void*, CRYPTO_EX_DATA*, int, long, void*)
{
    auto* session = static_cast<SSL*>(parent);
    Holder* holder = nullptr;
    {
        const QMutexLocker lock(&followed().mutex);
        const auto found = followed().holders.find(session);
        if (found == followed().holders.end())
            return;
        holder = found->second;
        followed().holders.erase(found);
    }
    // The input goes right after this; its last events must not reach the holder.
    BIO* input = SSL_get_rbio(session);
    if (input && BIO_get_callback_arg(input) == asCallbackArgument(holder))
        BIO_set_callback_ex(input, nullptr);
    delete holder;
}

// Registered once: from then on the TLS library tells of every session it creates and ends,
// and the thread that follows one claims it.
void watchSessions()
{
    [[maybe_unused]] static const int index =
        SSL_get_ex_new_index(0, nullptr, onNewSession, nullptr, onFreeSession);
}

} // namespace

void TlsRecords::Walk::feed(const unsigned char* bytes, qint64 size)
{
    while (size > 0) {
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
            // Type, version, then the length of the record's body, high byte first.
            m_bodyLeft = (qint64(m_header[3]) << 8) | m_header[4];
            m_headerBytes = 0;
        }
    }
}

TlsRecords::TlsRecords() : m_walk(std::make_shared<Walk>())
{
}

TlsRecords::~TlsRecords() = default;

void TlsRecords::follow(const std::function<void()>& start)
{
    watchSessions();
    m_walk = std::make_shared<Walk>();
    const auto restore =
        qScopeGuard([before = std::exchange(t_following, &m_walk)] { t_following = before; });
    start();
}

bool TlsRecords::atRecordEnd() const
{
    return m_walk->atRecordEnd();
}
