#pragma once

#include "core/AppState.h"
#include "support/TestWorkspace.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A test workspace with the three workspace databases created by the program itself with
// the built-in key and connected to a fresh application state holding the default settings.
class StoreFixture
{
public:
    StoreFixture();

    // False when a database could not be created or connected; test with QVERIFY first.
    bool isReady() const { return m_ready; }

    TestWorkspace& workspace() { return m_workspace; }
    AppState& app() { return m_app; }

    static QByteArray builtInKey();

    // The fields of a monitored TCP resource on port 22, never checked, with its label and
    // address; the given fields replace or add to these.
    static Record tcpResource(const QString& label, const Record& fields = {});
    // A resource row with its key and the given further fields; the others stay NULL.
    bool addResource(const QString& idTag, const Record& fields = {});
    // The statistics row of one resource and day.
    bool addStatistics(const QString& idTag, const QString& day);

    // One more row in each of the three databases, written through the application's
    // connections; the tag makes the rows' keys.
    bool writeToEach(const QString& tag);
    // The three workspace database names, in the order the program opens them.
    static QStringList databaseNames();

    QString resourceField(const QString& idTag, const QString& column);
    // A backup generation of the three databases made anew with the key; its resources
    // database holds one resource, `marker`. The generation's files in the backup folder.
    static bool makeBackupGeneration(int generation, const QByteArray& key, const QString& marker);
    static QString backupFile(const QString& name, int generation);
    static QByteArray contents(const QString& file);
    // Every row of a selection on one of the open connections; empty when it fails.
    static QList<QStringList> rows(Database& db, const QString& sql,
                                   const QStringList& values = {});
    // The resources whose row, in the files of the folder as the next start finds them, shows
    // a last result that no statistics entry holds, pending or folded: "<IDTag> <entry>".
    static QStringList rowsAheadOfTheirEntries(const QString& databasesDir,
                                               const QByteArray& key = builtInKey());
    // The statistics entries in those files, pending or folded.
    static qsizetype entriesInFiles(const QString& databasesDir,
                                    const QByteArray& key = builtInKey());

private:
    TestWorkspace m_workspace; // first: the paths must point into it before anything else
    AppState m_app;
    bool m_ready = false;
};
