#pragma once

#include "platform/Database.h"
#include "platform/StagedReplace.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace WorkspaceKey {

// Re-encrypts the application's three workspace connections ("Resources.db",
// "ResourcesStats.db", "Security.db") with a key, all or none, whatever moment the process
// dies: re-encrypted copies replace the three files through the workspace journal, and the
// next start finishes or undoes a change cut short. In three steps, so that the long one, the
// copying and re-encrypting, can run away from the connections' thread:
// - `start`, on the connections' thread: refused while another connection uses one of the
//   files;
// - `prepare`, on any thread, nothing else of the change running meanwhile: each file is
//   copied under a read lock of a connection of its own, and the copy re-encrypted. The read
//   locks are held until `finish`: a write through the application's connections meanwhile
//   fails as busy instead of going with the file the copy replaces;
// - `finish`, on the connections' thread: the copies replace the files and the connections
//   open again, under the key the files have.
// Each step returns an empty text when it succeeded; otherwise what failed, for the log, and
// the change ends there (the destructor drops what it left).
class Change
{
public:
    explicit Change(const QByteArray& key);
    ~Change();
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

    QString start();
    QString prepare();
    QString finish();

private:
    struct File
    {
        QString name;
        QString file;
        QByteArray key;
    };
    void release();

    QByteArray m_key;
    StagedReplace m_replace;
    std::vector<File> m_files;
    std::vector<std::unique_ptr<Database>> m_readers;
};

// The three steps in a row on the connections' thread. Empty when all three files now have
// the key; otherwise what failed, for the log.
QString change(const QByteArray& key);

} // namespace WorkspaceKey
