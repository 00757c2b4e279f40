#include "store/FilesUnderKey.h"

#include "platform/BuiltInKey.h"
#include "store/WorkspaceDatabases.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace FilesUnderKey {

namespace {

using Proof = Database::KeyProof;

// A first page that fails where the key is proven, or whose salt is gone: the engine would
// read either as a file under another key.
const QString kFirstPageFails =
    u"11: database disk image is malformed (page 1 fails its authentication)"_s;

File byPages(const QString& name, const QString& path, const QByteArray& key)
{
    File file{name, State::Missing, Proof::Unknown, QString()};
    if (!QFileInfo(path).isFile())
        return file;
    const Database::PagesUnderKey pages = Database::pagesUnderKey(path, key);
    file.key = pages.proof;
    file.state = pages.saltGone || pages.firstPageDamaged ? State::Damaged
                 : pages.proof == Proof::Proven           ? State::Opens
                                                          : State::Closed;
    if (file.state == State::Damaged)
        file.error = kFirstPageFails;
    return file;
}

// Why the trial refuses its key, as far as the files tell: a file another program holds is not
// called wrong unless its pages refute the key, and where Security.db cannot tell, neither is
// the password.
Trial::Refusal refusalOf(const Trial& trial)
{
    using Refusal = Trial::Refusal;
    if (trial.security.state == State::Busy && trial.security.key != Proof::Refuted)
        return Refusal::SecurityBusy;
    if (!trial.proving().isEmpty())
        return Refusal::OpensOthersAlone;
    if (!trial.openingWithoutPassword.isEmpty())
        return Refusal::OthersOpenWithoutPassword;
    if (trial.security.key != Proof::Unknown)
        return Refusal::Wrong;
    if (trial.security.state == State::Damaged)
        return Refusal::SecurityDamaged;
    return Refusal::SecurityUnreadable;
}

} // namespace

File judge(const QString& name, const Database& db, bool opened)
{
    if (opened)
        return {name, State::Opens, Proof::Proven, QString()};
    File file = byPages(name, db.file(), db.key());
    if (!QFileInfo(db.file()).isFile()) {
        file.error = db.errorString();
        return file;
    }
    // Held by another program, the file cannot be read through the engine: what it is waits
    // until it is free, and its pages only say which key it has.
    if (Database::isBusyCode(db.errorCode())) {
        file.state = State::Busy;
        file.error = db.errorString();
        return file;
    }
    if (file.state == State::Damaged)
        return file;
    file.error = db.errorString();
    if (Database::isKeyRefusalCode(db.errorCode())) {
        // The key reads the first page, and the engine cannot use it: the page is damaged.
        file.state = file.key == Proof::Proven ? State::Damaged : State::Closed;
        return file;
    }
    // The engine names a page it cannot read; a read the system refused tells nothing of it.
    file.state = Database::isDamageCode(db.errorCode())    ? State::Damaged
                 : Database::isIoErrorCode(db.errorCode()) ? State::Unread
                                                           : State::Unusable;
    return file;
}

File judge(const QString& name, const Database& db, Database::Check check, const QString& words)
{
    File file{name, State::Unusable, Proof::Proven, words.isEmpty() ? db.errorString() : words};
    const int code = db.errorCode();
    // Whatever stopped it, a file another program holds waits until it is free.
    if (Database::isBusyCode(code))
        file.state = State::Busy;
    else if (check == Database::Check::Damaged || Database::isDamageCode(code))
        file.state = State::Damaged;
    else if (check == Database::Check::Unfinished || check == Database::Check::ReadRefused ||
             Database::isIoErrorCode(code))
        file.state = State::Unread;
    return file;
}

QStringList Trial::proving() const
{
    QStringList names;
    for (const File& other : others) {
        if (other.key == Proof::Proven)
            names.append(other.name);
    }
    return names;
}

Trial tryKey(Database& security, const QByteArray& key)
{
    Trial trial;
    security.close();
    security.setKey(key);
    trial.security = judge(QFileInfo(security.file()).fileName(), security, security.connect());
    if (trial.security.key == Proof::Proven) {
        trial.taken = true;
        return trial;
    }
    int refuting = 0;
    const QStringList& names = workspaceDatabaseNames();
    const QStringList files = workspaceDatabaseFiles();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (QFileInfo(files.at(i)) == QFileInfo(security.file()))
            continue;
        trial.others.append(byPages(names.at(i), files.at(i), key));
        if (trial.others.last().key == Proof::Refuted)
            ++refuting;
    }
    // Where Security.db cannot tell, one file that the key opens tells; where it refutes the
    // key, the others must agree.
    const bool proven = !trial.proving().isEmpty();
    trial.taken = proven && (trial.security.key == Proof::Unknown || refuting == 0);
    // The built-in key's derivation for each file is kept: asking again costs no derivation.
    const QByteArray builtIn(kBuiltInDatabaseKey);
    if (!proven && key != builtIn) {
        for (const File& other : std::as_const(trial.others)) {
            const QString file = files.at(names.indexOf(other.name));
            if (other.state != State::Missing &&
                Database::pagesUnderKey(file, builtIn).proof == Proof::Proven)
                trial.openingWithoutPassword.append(other.name);
        }
    }
    if (!trial.taken)
        trial.refusal = refusalOf(trial);
    return trial;
}

} // namespace FilesUnderKey
