#pragma once

#include "platform/Database.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What each of the three workspace files is under a key, answered in this one place: the
// start's test of Security.db, the sign-in and the opening of the databases go by it alone, and
// a file is named and marked damaged only where it says so.
//
// A file under a key (`judge`, once its connection has tried to open it):
// - Opens: the key reads it;
// - Busy: another program holds it; nothing is told of it until it is free;
// - Damaged: it shows a sign of damage: its first page fails while other pages pass with the
//   key, its salt is sixteen zero octets, or the engine's words name a page it cannot read;
// - Closed: it does not open with the key and shows no sign either way: it may have been put
//   back from a generation under another key, or be damaged;
// - Unread: a read of it that the system refused, or a reading of its pages that stopped before
//   its end: nothing is known of it now, and it is read again at the next start;
// - Missing; Unusable: the system refuses it (the engine's words say why).
//
// Which key is taken (`tryKey`): the built-in key first, then each password typed. Security.db
// answers for the workspace; where it cannot, the other two do, by their pages
// (Database::pagesUnderKey):
//
// | Security.db under the key              | Resources.db and ResourcesStats.db      | key     |
// |----------------------------------------|-----------------------------------------|---------|
// | opens, or its pages prove it           | any                                     | taken   |
// | unknown: damaged for certain (its salt | at least one proves it                  | taken   |
// | gone), unreadable or missing           |                                         |         |
// | refuted (another key, or no sign)      | at least one proves it, none refutes it | taken   |
// | otherwise                              |                                         | refused |
//
// The files cannot tell a workspace with one file put back from a generation under another key
// from one whose Security.db lost its first page (its salt with it) while another file was put
// back: a key that one file proves and another refutes is refused in both. Busy or not, a file
// is judged by its pages alone, which need no lock.
namespace FilesUnderKey {

enum class State { Opens, Busy, Damaged, Closed, Unread, Missing, Unusable };

struct File
{
    QString name;
    State state = State::Missing;
    Database::KeyProof key = Database::KeyProof::Unknown;
    // For the log: the engine's words, or those of the sign of damage.
    QString error;
};

// The file under the key of its connection `db`, which has just tried to open it (`opened`
// what connect() answered).
File judge(const QString& name, const Database& db, bool opened);
// A file that opened with the key of `db`, then failed: the test of its table, or the check of
// its pages, which answered `check`. `words`, when given, say what the check found in place of
// the connection's error (a page found damaged again, a whole reading stopped before its end).
File judge(const QString& name, const Database& db, Database::Check check,
           const QString& words = QString());

// A key tried on the workspace: Security.db through its connection `security` (given its file;
// left open with the key when it opens), the other two by their pages.
struct Trial
{
    bool taken = false;
    // Why a key is refused, as the files tell it and no more:
    // - SecurityBusy: another program holds Security.db, and its pages prove nothing either way;
    // - OpensOthersAlone: the key opens one of the other files (`proving()`), no more;
    // - OthersOpenWithoutPassword: nothing proves a password, and other files open with the
    //   built-in key (`openingWithoutPassword`);
    // - Wrong: Security.db refutes the key;
    // - SecurityDamaged: Security.db is damaged, and no other file proves the key;
    // - SecurityUnreadable: Security.db cannot be read (its error says why), and no other file
    //   proves the key.
    enum class Refusal {
        None,
        SecurityBusy,
        OpensOthersAlone,
        OthersOpenWithoutPassword,
        Wrong,
        SecurityDamaged,
        SecurityUnreadable
    };
    Refusal refusal = Refusal::None;
    File security;
    // Resources.db and ResourcesStats.db, by their pages alone.
    QList<File> others;
    // The other files whose pages prove the key.
    QStringList proving() const;
    // Where a password proves nothing: the other files whose pages prove the built-in key (one
    // put back from a generation made before a password, or a workspace that has none).
    QStringList openingWithoutPassword;
};
Trial tryKey(Database& security, const QByteArray& key);

} // namespace FilesUnderKey
