#include "store/WorkspaceKey.h"

#include "core/AppState.h"
#include "store/WorkspaceDatabases.h"

#include <QList>
#include <QStringList>

#include <array>
#include <cstddef>
#include <utility>

using namespace Qt::StringLiterals;

namespace WorkspaceKey {

QString change(const QByteArray& key)
{
    const auto databases = workspaceDatabases(AppState::current());
    // The start-up opens all three with one key: a workspace half under each would lock the
    // user out, so a failure takes the finished ones back.
    QList<std::pair<std::size_t, QByteArray>> done;
    for (std::size_t i = 0; i < databases.size(); ++i) {
        const auto& [name, db] = databases.at(i);
        const QByteArray former = db->key();
        if (db->rekey(key)) {
            done.append({i, former});
            continue;
        }
        QString failure = name + u" ("_s + db->errorString() + u")"_s;
        QStringList stranded;
        for (const auto& [index, formerKey] : done) {
            const auto& [doneName, back] = databases.at(index);
            if (!back->rekey(formerKey))
                stranded.append(doneName + u" ("_s + back->errorString() + u")"_s);
        }
        if (stranded.isEmpty())
            return failure + u"; the databases keep their former key"_s;
        return failure + u"; cannot return to the former key: "_s + stranded.join(u", "_s);
    }
    return QString();
}

} // namespace WorkspaceKey
