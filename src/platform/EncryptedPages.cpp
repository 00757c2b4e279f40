#include "platform/EncryptedPages.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <sqlcipher/sqlite3.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The engine's layout of a page: 16 bytes of initialisation vector and 20 of HMAC-SHA1 at the
// end, rounded up to the cipher's block of 16: 48 bytes that the tree does not use.
constexpr int kReserve = 48;
constexpr int kUsable = EncryptedPages::kPageSize - kReserve;
constexpr int kIvSize = 16;
constexpr int kHmacSize = 20;
// The first page begins with the file's salt, in the clear.
constexpr int kSaltSize = 16;
// The key of the codes is derived from the encryption key and the salt with each byte XORed
// with this, in two rounds.
constexpr unsigned char kHmacSaltMask = 0x3a;
constexpr int kHmacRounds = 2;
constexpr int kKeySize = 32;
// The first page holds the file's header before its tree's.
constexpr int kFileHeader = 100;
// Fields of the file's header, by their offsets in the first page: the count of changes, the
// database's size in pages (valid when the count it was written at is the count of changes),
// the first trunk page of the free list and the free list's pages.
constexpr int kChangeCount = 24;
constexpr int kDatabasePages = 28;
constexpr int kFirstTrunk = 32;
constexpr int kFreePages = 36;
constexpr int kSizeWrittenAt = 92;
// A trunk page: the next trunk, its leaves' count, the leaves.
constexpr int kTrunkLeaves = 4;
constexpr int kTrunkHeader = 8;

// Tree page types, as the first byte of a tree page's header.
constexpr unsigned char kInnerIndex = 0x02;
constexpr unsigned char kInnerTable = 0x05;
constexpr unsigned char kLeafIndex = 0x0a;
constexpr unsigned char kLeafTable = 0x0d;

quint32 bigEndian32(const QByteArray& bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return quint32(static_cast<unsigned char>(bytes.at(i))); };
    return (byte(at) << 24) | (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
}

quint16 bigEndian16(const QByteArray& bytes, qsizetype at)
{
    return quint16((static_cast<unsigned char>(bytes.at(at)) << 8) |
                   static_cast<unsigned char>(bytes.at(at + 1)));
}

// The raw key's 32 bytes from "x'…'"; empty when it is not of that form.
QByteArray keyBytes(const QByteArray& rawKey)
{
    if (!rawKey.startsWith("x'") || !rawKey.endsWith('\'') || rawKey.size() < 3 + 2 * kKeySize)
        return {};
    const QByteArray hex = rawKey.mid(2, 2 * kKeySize);
    const QByteArray bytes = QByteArray::fromHex(hex);
    return bytes.size() == kKeySize && bytes.toHex().compare(hex, Qt::CaseInsensitive) == 0
               ? bytes
               : QByteArray();
}

// Where the decrypted contents of a page begin, in the page's own offsets.
int contentsStart(qint64 page)
{
    return page == 1 ? kSaltSize : 0;
}

// The page that holds the bytes the engine locks (at 1 GiB unless moved): the engine never
// writes it, and a file that grew past it has zeros there, no code.
qint64 lockPage()
{
    // Asking is setting: the value in force comes back and is set again at once.
    const int offset = sqlite3_test_control(SQLITE_TESTCTRL_PENDING_BYTE, 0x40000000);
    sqlite3_test_control(SQLITE_TESTCTRL_PENDING_BYTE, offset);
    return qint64(offset) / EncryptedPages::kPageSize + 1;
}

} // namespace

EncryptedPages::EncryptedPages(const QString& file, const QByteArray& rawKey)
    : m_file(file), m_lockPage(lockPage())
{
    m_key = keyBytes(rawKey);
    if (m_key.isEmpty() || !m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    m_pages = m_file.size() / kPageSize;
    const QByteArray salt = m_file.read(kSaltSize);
    if (salt.size() != kSaltSize)
        return;
    QByteArray hmacSalt = salt;
    for (char& byte : hmacSalt)
        byte = char(static_cast<unsigned char>(byte) ^ kHmacSaltMask);
    m_hmacKey.resize(kKeySize);
    if (PKCS5_PBKDF2_HMAC_SHA1(m_key.constData(), kKeySize,
                               reinterpret_cast<const unsigned char*>(hmacSalt.constData()),
                               kSaltSize, kHmacRounds, kKeySize,
                               reinterpret_cast<unsigned char*>(m_hmacKey.data())) != 1)
        return;
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* context = hmac ? EVP_MAC_CTX_new(hmac) : nullptr;
    EVP_MAC_free(hmac);
    if (!context)
        return;
    m_mac = std::shared_ptr<void>(
        context, [](void* mac) { EVP_MAC_CTX_free(static_cast<EVP_MAC_CTX*>(mac)); });
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_END};
    if (EVP_MAC_init(context, reinterpret_cast<const unsigned char*>(m_hmacKey.constData()),
                     kKeySize, params) != 1) {
        m_mac.reset();
        return;
    }
    QByteArray first;
    m_usable = readRaw(1, first) && authentic(first.constData(), 1);
}

bool EncryptedPages::readRaw(qint64 page, QByteArray& bytes)
{
    if (page < 1 || !m_file.seek((page - 1) * kPageSize))
        return false;
    bytes = m_file.read(kPageSize);
    return bytes.size() == kPageSize;
}

bool EncryptedPages::authentic(const char* bytes, qint64 page)
{
    if (!m_mac || page < 1)
        return false;
    if (page == m_lockPage)
        return true;
    // The code covers the encrypted contents and the initialisation vector, then the page's
    // number in four bytes, least significant first.
    auto* context = static_cast<EVP_MAC_CTX*>(m_mac.get());
    const int start = contentsStart(page);
    const quint32 number = quint32(page);
    const unsigned char little[4] = {static_cast<unsigned char>(number & 0xff),
                                     static_cast<unsigned char>((number >> 8) & 0xff),
                                     static_cast<unsigned char>((number >> 16) & 0xff),
                                     static_cast<unsigned char>((number >> 24) & 0xff)};
    unsigned char code[EVP_MAX_MD_SIZE];
    size_t size = 0;
    // Initialised without a key, the context starts from the key's state prepared before.
    if (EVP_MAC_init(context, nullptr, 0, nullptr) != 1 ||
        EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(bytes) + start,
                       size_t(kUsable - start + kIvSize)) != 1 ||
        EVP_MAC_update(context, little, sizeof little) != 1 ||
        EVP_MAC_final(context, code, &size, sizeof code) != 1 || size < size_t(kHmacSize))
        return false;
    return CRYPTO_memcmp(code, bytes + kUsable + kIvSize, kHmacSize) == 0;
}

EncryptedPages::Page EncryptedPages::check(qint64 page)
{
    m_pages = m_file.size() / kPageSize;
    QByteArray bytes;
    if (page > m_pages || !readRaw(page, bytes))
        return Page::Absent;
    if (authentic(bytes.constData(), page))
        return Page::Authentic;
    // Read again: a page the engine was writing meanwhile is whole now.
    if (!readRaw(page, bytes))
        return Page::Absent;
    return authentic(bytes.constData(), page) ? Page::Authentic : Page::Damaged;
}

QByteArray EncryptedPages::decrypt(const QByteArray& bytes, qint64 page) const
{
    const int start = contentsStart(page);
    const std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> context(EVP_CIPHER_CTX_new(),
                                                                             EVP_CIPHER_CTX_free);
    const auto* iv = reinterpret_cast<const unsigned char*>(bytes.constData() + kUsable);
    QByteArray plain(kUsable - start, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(m_key.constData()), iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                          reinterpret_cast<const unsigned char*>(bytes.constData() + start),
                          kUsable - start) != 1 ||
        EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + written,
                            &last) != 1 ||
        written + last != kUsable - start)
        return {};
    return plain;
}

QByteArray EncryptedPages::read(qint64 page)
{
    if (check(page) != Page::Authentic)
        return {};
    QByteArray bytes;
    if (!readRaw(page, bytes) || !authentic(bytes.constData(), page))
        return {};
    return decrypt(bytes, page);
}

bool EncryptedPages::readFreeList()
{
    if (m_freeListRead)
        return m_freeListKnown;
    m_freeListRead = true;
    // The header's fields, in the decrypted first page's offsets.
    const QByteArray first = read(1);
    const auto field = [&first](int offset) { return bigEndian32(first, offset - kSaltSize); };
    if (first.size() < kFileHeader - kSaltSize)
        return false;
    const qint64 stated = field(kDatabasePages);
    m_databasePages = stated > 0 && field(kChangeCount) == field(kSizeWrittenAt)
                          ? std::min(stated, m_pages)
                          : m_pages;
    // The trunks, each listing leaves, as the engine chains them; the count of free pages
    // covers both. A chain that does not add up is the engine's to judge.
    const qint64 freePages = field(kFreePages);
    qint64 counted = 0;
    QList<qint64> leaves;
    for (qint64 trunk = field(kFirstTrunk); trunk != 0;) {
        if (trunk < 2 || trunk > m_databasePages || ++counted > freePages)
            return false;
        const QByteArray contents = read(trunk);
        if (contents.size() < kTrunkHeader)
            return false;
        const qint64 listed = bigEndian32(contents, kTrunkLeaves);
        if (kTrunkHeader + 4 * listed > contents.size() || counted + listed > freePages)
            return false;
        for (qint64 i = 0; i < listed; ++i)
            leaves.append(bigEndian32(contents, kTrunkHeader + 4 * i));
        counted += listed;
        trunk = bigEndian32(contents, 0);
    }
    if (counted != freePages)
        return false;
    std::sort(leaves.begin(), leaves.end());
    m_freeLeaves = std::move(leaves);
    m_freeListKnown = true;
    return true;
}

EncryptedPages::Place EncryptedPages::placeOf(qint64 page)
{
    if (page == m_lockPage)
        return Place::Locked;
    if (!readFreeList())
        return Place::Content;
    if (page > m_databasePages)
        return Place::PastEnd;
    return std::binary_search(m_freeLeaves.cbegin(), m_freeLeaves.cend(), page) ? Place::FreeLeaf
                                                                                : Place::Content;
}

bool EncryptedPages::holdsContent(qint64 page)
{
    const Place place = placeOf(page);
    if (place != Place::FreeLeaf)
        return place == Place::Content;
    if (!m_structureHolds)
        m_structureHolds = m_structureCheck && m_structureCheck();
    return !*m_structureHolds;
}

EncryptedPages::UpperPages EncryptedPages::readUpperPages(const QList<Tree>& trees,
                                                          const QElapsedTimer& clock,
                                                          qint64 budgetMs)
{
    UpperPages found;
    // A page of a tree: where it is and how far above the leaves.
    struct Step
    {
        qsizetype tree;
        qint64 page;
    };
    // The pages of the trees' tops: the roots first, then each level below, the leaves left.
    // How deep a tree goes is known from the first page of each level: every leaf of a tree
    // lies at the same depth.
    QList<Step> level;
    for (qsizetype i = 0; i < trees.size(); ++i)
        level.append({i, trees.at(i).root});
    QSet<qint64> seen;
    const auto named = [&trees](qsizetype tree) {
        const Tree& t = trees.at(tree);
        if (t.root == 1)
            return u"the schema"_s;
        return u"the "_s + t.kind + u" "_s + t.name;
    };
    // Per tree, whether the level read now is the last above its leaves.
    QHash<qsizetype, bool> aboveLeaves;
    while (!level.isEmpty()) {
        QList<Step> next;
        for (const Step& step : std::as_const(level)) {
            if (budgetMs >= 0 && clock.elapsed() > budgetMs) {
                found.outcome = UpperPages::Unfinished;
                return found;
            }
            if (step.page < 1 || step.page > m_pages || seen.contains(step.page))
                continue;
            seen.insert(step.page);
            ++found.pagesRead;
            const Page verdict = check(step.page);
            if (verdict == Page::Damaged) {
                found.outcome = UpperPages::Damaged;
                found.page = step.page;
                found.tree = named(step.tree);
                return found;
            }
            if (verdict != Page::Authentic)
                continue;
            const QByteArray contents = read(step.page);
            // The tree's header, in the decrypted contents' offsets.
            const int header = (step.page == 1 ? kFileHeader : 0) - contentsStart(step.page);
            if (contents.size() < header + 12)
                continue;
            const auto type = static_cast<unsigned char>(contents.at(header));
            if (type == kLeafIndex || type == kLeafTable ||
                (type != kInnerIndex && type != kInnerTable))
                continue;
            // Every child of an inner page: the pointer that begins each cell, and the one
            // after the last cell.
            const quint16 cells = bigEndian16(contents, header + 3);
            QList<qint64> children;
            for (int cell = 0; cell < cells; ++cell) {
                const qsizetype pointer = header + 12 + 2 * cell;
                if (pointer + 2 > contents.size())
                    break;
                const qsizetype at =
                    qsizetype(bigEndian16(contents, pointer)) - contentsStart(step.page);
                if (at < 0 || at + 4 > contents.size())
                    break;
                children.append(bigEndian32(contents, at));
            }
            children.append(bigEndian32(contents, header + 8));
            if (!aboveLeaves.contains(step.tree)) {
                // The first child tells what the level below holds.
                const QByteArray below = read(children.constFirst());
                const int belowHeader = (children.constFirst() == 1 ? kFileHeader : 0) -
                                        contentsStart(children.constFirst());
                if (below.size() < belowHeader + 1)
                    continue;
                const auto belowType = static_cast<unsigned char>(below.at(belowHeader));
                aboveLeaves.insert(step.tree, belowType == kLeafIndex || belowType == kLeafTable);
            }
            if (aboveLeaves.value(step.tree))
                continue;
            for (const qint64 child : std::as_const(children))
                next.append({step.tree, child});
        }
        // The next level of each tree is read as a whole, and what lies above the leaves of a
        // tree is known afresh for it.
        aboveLeaves.clear();
        level = next;
    }
    return found;
}

qint64 EncryptedPages::firstDamagedPage(const QElapsedTimer& clock, qint64 budgetMs,
                                        bool* unfinished)
{
    if (unfinished)
        *unfinished = false;
    m_pages = m_file.size() / kPageSize;
    constexpr qint64 kChunkPages = 1024;
    for (qint64 first = 1; first <= m_pages; first += kChunkPages) {
        if (budgetMs >= 0 && clock.elapsed() > budgetMs) {
            if (unfinished)
                *unfinished = true;
            return 0;
        }
        if (!m_file.seek((first - 1) * kPageSize))
            return 0;
        const QByteArray chunk = m_file.read(kChunkPages * kPageSize);
        for (qint64 i = 0; i * kPageSize + kPageSize <= chunk.size(); ++i) {
            if (!authentic(chunk.constData() + i * kPageSize, first + i) &&
                damagedContent(first + i))
                return first + i;
        }
    }
    return 0;
}
