#pragma once

#include "ui/main/ResourceListRow.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <optional>

class Database;

// Reads the resource list's rows, working out again only what changed since its last read: the
// rows the connection names as changed, rows new to the list and rows whose rowid moved. Where
// the changes cannot be named (first read, another program wrote, a rollback, a failed read) it
// reads the whole table.
class ResourceListReader
{
public:
    // Every row in stored order; none when a read failed.
    std::optional<QList<ResourceListRow>> read(Database& db);

private:
    struct Known
    {
        QStringList record; // as selected, rowid last
        ResourceListRow row;
        quint64 seen = 0; // the last read that listed it
    };

    std::optional<QList<ResourceListRow>> readAll(Database& db);
    // None when the rows cannot be told apart this way; `failed` tells a failed read from that.
    std::optional<QList<ResourceListRow>> readChanged(Database& db, const QSet<qint64>& changed,
                                                      bool& failed);
    // The row of a record just read, worked out again only when the record changed.
    const ResourceListRow& take(const QStringList& record);

    Database* m_watched = nullptr;
    quint64 m_stamp = 0;
    bool m_readAllNext = true;
    quint64 m_read = 0;
    QHash<QString, Known> m_known; // by IDTag
    std::optional<ResourceListRows::RowBuilder> m_builder;
};
