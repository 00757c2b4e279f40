#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The pages of an encrypted database file read as they lie on the disk, beside the engine. The
// engine (SQLCipher 3, as the program creates its files: pages of 1 KiB, AES-256 in CBC mode,
// each page's 48 bytes at its end holding its initialisation vector and an HMAC-SHA1 of the
// page and its number) writes every page with a code that only its key makes; a page whose code
// does not match is not the page the engine wrote: a disk, or another program, changed it. The
// engine tells its connection such a page sometimes as "malformed", sometimes only as its
// general error, which other causes share; the code of the page the statement read last tells
// them apart.
//
// Reading pages here takes no lock: a page read while the engine writes it could be half old,
// half new, so a page that fails is read a second time before it counts as damaged.
class EncryptedPages
{
public:
    // `rawKey`: the engine's key for the file in its raw form ("x'…'", 64 hexadecimal digits,
    // as Database::derivedKey gives it, or 96 with the salt).
    EncryptedPages(const QString& file, const QByteArray& rawKey);
    EncryptedPages(const EncryptedPages&) = delete;
    EncryptedPages& operator=(const EncryptedPages&) = delete;

    // The file opened and its first page (which the engine read at the opening) has the code
    // these keys make: only then does a page that fails its code count as damaged.
    bool isUsable() const { return m_usable; }
    qint64 pageCount() const { return m_pages; }

    enum class Page { Authentic, Damaged, Absent };
    // Page numbers start at 1, as the engine's.
    Page check(qint64 page);
    // The page's contents as the engine sees them once decrypted (the first page without its
    // first 16 bytes, the salt); empty when the page does not authenticate.
    QByteArray read(qint64 page);

    // A tree of the file (a table or an index) as its schema names it.
    struct Tree
    {
        QString kind; // "table" or "index"
        QString name;
        qint64 root = 0;
    };
    // What reading the upper pages of the trees found.
    struct UpperPages
    {
        enum Outcome { Passed, Damaged, Unfinished } outcome = Passed;
        qint64 page = 0; // the damaged page
        QString tree;    // what it belongs to, as the words say it: "the index Index1"
        qint64 pagesRead = 0;
    };
    // Reads the roots of the trees, then their inner pages (those above the leaves) level by
    // level, all trees' first inner level before any second one, until `deadline` has passed
    // `budgetMs`. The leaves, which hold the rows, and the pages of long values are left. A page
    // whose layout this reading does not expect ends the reading of its tree, not of the others:
    // the engine judges that when it reads the page.
    UpperPages readUpperPages(const QList<Tree>& trees, const QElapsedTimer& clock,
                              qint64 budgetMs);

    // Every page of the file, in order, until `clock` passes `budgetMs` (no limit when
    // negative): the first damaged one, or 0 when none is (`unfinished` tells a reading cut
    // short).
    qint64 firstDamagedPage(const QElapsedTimer& clock, qint64 budgetMs, bool* unfinished);

    // Whether the page's bytes (kPageSize of them), as the disk holds them, carry the code these
    // keys make for its number: for a copy of the file read elsewhere. The key's state is
    // prepared once, at the opening.
    bool authentic(const char* bytes, qint64 page);
    static constexpr int kPageSize = 1024;

    // Where a page lies as the file's header and the free list's trunks tell: in the database's
    // content (the schema, a page of a table or an index or of a long value, a trunk of the free
    // list, which the engine reads when it reuses pages), a leaf of the free list, past the
    // database's size, or the page the engine locks. Read once per object (a reading under the
    // engine's read lock finds them as they stay); when they cannot be read, every page counts
    // as content.
    enum class Place { Content, FreeLeaf, PastEnd, Locked };
    Place placeOf(qint64 page);
    // Whether the page holds the database's content. A page past the database's size and the
    // page the engine locks are read by nothing. A leaf of the free list holds none only where
    // the file's structure agrees that it is free: a free list gone wrong may list a page that a
    // table still holds. The structure check tells (setStructureCheck), asked once, and only
    // for such a leaf, so a sound file costs nothing more; without one the leaf counts as
    // content. A page that holds none is no damage when it fails its code.
    bool holdsContent(qint64 page);
    // A page damaged where it holds content (check() and holdsContent()).
    bool damagedContent(qint64 page) { return check(page) == Page::Damaged && holdsContent(page); }
    // The engine's check of the file's whole structure, through a connection that reads the file
    // as it is now: true when it passed, so that no table, index or long value reaches a page
    // the free list lists.
    void setStructureCheck(std::function<bool()> check) { m_structureCheck = std::move(check); }

private:
    bool readRaw(qint64 page, QByteArray& bytes);
    QByteArray decrypt(const QByteArray& bytes, qint64 page) const;
    bool readFreeList();

    QFile m_file;
    QByteArray m_key;     // the encryption key, 32 bytes
    QByteArray m_hmacKey; // the key of the pages' codes
    qint64 m_pages = 0;
    // The page of the bytes the engine locks, which it never writes: taken as authentic.
    qint64 m_lockPage = 0;
    bool m_usable = false;
    // The code's key state, prepared once (an EVP_MAC_CTX).
    std::shared_ptr<void> m_mac;
    // What holdsContent() reads: the database's size in pages (0: unknown) and the leaves of
    // its free list, sorted; m_freeListRead once they were read or tried.
    bool m_freeListRead = false;
    bool m_freeListKnown = false;
    qint64 m_databasePages = 0;
    QList<qint64> m_freeLeaves;
    std::function<bool()> m_structureCheck;
    // Whether the structure check has passed; asked once.
    std::optional<bool> m_structureHolds;
};
