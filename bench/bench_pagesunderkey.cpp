// What a workspace file's pages tell of its own key while another connection keeps committing
// to it: every commit rewrites the first page (its change counter), and a read of the page beside
// the engine, which takes no lock, may meet it half written. The key is the file's: every answer
// but "proven" is wrong. Prints the answers of a number of tries (the first argument, 200,000 by
// default) and how many commits ran meanwhile.

#include "platform/BuiltInKey.h"
#include "platform/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int tries = argc > 1 ? QByteArray(argv[1]).toInt() : 200000;
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"Resources.db"_s);
    const QByteArray key(kBuiltInDatabaseKey);
    {
        Database db(file, key);
        if (!db.create() || !db.execute(u"CREATE TABLE Counter (N INTEGER)"_s) ||
            !db.execute(u"INSERT INTO Counter VALUES (0)"_s)) {
            out << "cannot make the file: " << db.errorString() << Qt::endl;
            return 1;
        }
    }
    // Derived once, as the program keeps it: the tries measure reading, not deriving.
    Database::deriveKey(file, key);

    std::atomic<bool> done = false;
    std::atomic<int> commits = 0;
    const std::unique_ptr<QThread> writer(QThread::create([&] {
        Database db(file, key);
        if (!db.connect())
            return;
        while (!done) {
            if (db.execute(u"UPDATE Counter SET N = N + 1"_s))
                ++commits;
        }
    }));
    writer->start();
    while (commits == 0 && writer->isRunning())
        QThread::yieldCurrentThread();

    int proven = 0;
    int refuted = 0;
    int unknown = 0;
    int damaged = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < tries; ++i) {
        const Database::PagesUnderKey pages = Database::pagesUnderKey(file, key);
        if (pages.firstPageDamaged)
            ++damaged;
        switch (pages.proof) {
        case Database::KeyProof::Proven:
            ++proven;
            break;
        case Database::KeyProof::Refuted:
            ++refuted;
            break;
        case Database::KeyProof::Unknown:
            ++unknown;
            break;
        }
    }
    const qint64 ms = clock.elapsed();
    done = true;
    writer->wait();
    out << "tries " << tries << ", commits meanwhile " << commits << ", " << ms << " ms"
        << Qt::endl;
    out << "proven " << proven << " (of which first page called damaged " << damaged
        << "), refuted " << refuted << ", unknown " << unknown << Qt::endl;
    return 0;
}
