/*
 * Checks how workspace databases are made: CreateDatabase builds an encrypted file with its
 * schema, and MakeAgainIfUnfinished decides whether a file holding nothing may be built anew. The
 * tests judge the result from outside, by reading the schema and rows back with a key, looking at
 * the raw octets and the files left beside the database, and comparing what was logged. init()
 * gives each run its own workspace and application state, which cleanup() takes down again. Tests
 * with a _data() function run once per row of it, so a row never relies on what another one left.
 */
#include "core/AppState.h"
#include "platform/BuiltInKey.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "settings/ConfigKeys.h"
#include "store/Backups.h"
#include "store/WorkspaceDatabases.h"
#include "support/TestWorkspace.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Written out in full rather than built from the column list, so that a slip in that list
// shows here.
const QString kResourcesTable =
    u"CREATE TABLE Resources (IDTag VARCHAR PRIMARY KEY, Label VARCHAR, StatusFlag VARCHAR, "
    "CheckRunningFlag VARCHAR, ConnectionType VARCHAR, Port VARCHAR, Address VARCHAR, "
    "TCPRequestData VARCHAR, TCPLineEndingsType VARCHAR, TCPMaxResponseSize VARCHAR, "
    "TCPSearchResponseData VARCHAR, TCPSearchResponseDataOptionRegEx VARCHAR, "
    "HTTPRequestHeaders VARCHAR, HTTPRequestDataType VARCHAR, HTTPRequestData VARCHAR, "
    "HTTPAuthenticationUser VARCHAR, HTTPAuthenticationPassword VARCHAR, "
    "RequiredHTTPStatusCode VARCHAR, HTTPMaxResponseSize VARCHAR, HTTPSearchResponseData VARCHAR, "
    "HTTPSearchResponseDataOptionRegEx VARCHAR, MailAccountUserName VARCHAR, "
    "MailAccountPassword VARCHAR, TestMailSender VARCHAR, TestMailRecipient VARCHAR, "
    "CustomTestMailSubject VARCHAR, CustomTestMailBody VARCHAR, CheckPeriod VARCHAR, "
    "CheckThresholdValue VARCHAR, RepeatAlertDuringDowntime VARCHAR, "
    "ShorterDelayDuringDowntime VARCHAR, AlertWhenBackAvailable VARCHAR, Timeout VARCHAR, "
    "CheckWeekdays VARCHAR, DailyMaintenance VARCHAR, LocalNotifications VARCHAR, "
    "LocalNotificationPopUpWindowAutoClosePeriod VARCHAR, RemoteNotifications VARCHAR, "
    "RemoteNotificationEMailRecipients VARCHAR, RemoteNotificationEMailSubject VARCHAR, "
    "RemoteNotificationEMailMessage VARCHAR, RemoteNotificationSMSRecipients VARCHAR, "
    "RemoteNotificationSMSMessage VARCHAR, RemoteNotificationURLAddress VARCHAR, "
    "RemoteNotificationURLPort VARCHAR, NotesComments VARCHAR, LastCheckResult VARCHAR, "
    "LastCheckErrorMessage VARCHAR, LastCheckDuration VARCHAR, FatalErrorNotifiedFlag VARCHAR, "
    "ConsecutiveFailedChecks VARCHAR, LastCheckDate TIMESTAMP, AdditionDate TIMESTAMP, "
    "UpdateDate TIMESTAMP)"_s;

// SQLite keeps the text of the statement, so the comparison is by character: spacing and column
// order count. Adjacent literals are joined as they stand, so the line break inside
// ChecksFatalErrors VARCHAR still yields a single space.
const QString kStatisticsTable =
    u"CREATE TABLE Statistics (RecordID VARCHAR PRIMARY KEY, LogDate VARCHAR, Resource VARCHAR, "
    "ChecksTotal VARCHAR, ChecksSuccesses VARCHAR, ChecksErrors VARCHAR, ChecksFatalErrors "
    "VARCHAR, ChecksFatalErrorHours VARCHAR, RawLogs VARCHAR)"_s;

const QString kSecurityTable =
    u"CREATE TABLE Security (Identifier VARCHAR PRIMARY KEY, Contents VARCHAR)"_s;

QByteArray builtInKey()
{
    return QByteArray(kBuiltInDatabaseKey);
}

// Each row comes back as four texts: type, name, table and statement. The expected lists in
// createsSchema_data() must keep that order.
QList<QStringList> schemaOf(const QString& file, const QByteArray& key)
{
    // Automatic indexes carry no statement; the rest in the order of creation.
    return readRows(file, key,
                    u"SELECT type, name, tbl_name, sql FROM sqlite_master "
                    "WHERE sql IS NOT NULL ORDER BY rowid"_s);
}

bool hasLevel(const QStringList& lines, const QString& level)
{
    // The separators belong to the search, so the level has to stand in a field of its own: " |
    // Error | " matches, while a message that merely contains the word Error does not.
    const QString mark = u" | "_s + level + u" | "_s;
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& line) { return line.contains(mark); });
}

} // namespace

class Test_workspace : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createsSchema_data();
    void createsSchema();
    void securityHoldsOneSeedRow();
    void fileOpensOnlyWithItsKey_data();
    void fileOpensOnlyWithItsKey();
    void replacesAnExistingFile();
    void failureLeavesNoFile_data();
    void failureLeavesNoFile();
    void journalLeftBesideGoes();
    void fileThatHoldsNothingIsMadeAgain_data();
    void fileThatHoldsNothingIsMadeAgain();

private:
    // Declared before m_app because members are destroyed in reverse order: even without
    // cleanup(), the application state would go before the workspace.
    std::unique_ptr<TestWorkspace> m_workspace;
    std::unique_ptr<AppState> m_app;
};

// Qt Test calls this before each test function and, where there is a data table, before each of
// its rows.
void Test_workspace::init()
{
    m_workspace = std::make_unique<TestWorkspace>();
    m_workspace->makeFolders();
    m_app = std::make_unique<AppState>();
    m_app->ConfigDetails = buildConfiguration();
}

void Test_workspace::cleanup()
{
    // Runs after a failed test too, since a failing QVERIFY only returns from the test function.
    // The application state goes first, while its workspace still exists.
    m_app.reset();
    m_workspace.reset();
}

void Test_workspace::createsSchema_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<QStringList>>("schema");

    QTest::newRow("Resources.db")
        << u"Resources.db"_s
        << QList<QStringList>{{u"table"_s, u"Resources"_s, u"Resources"_s, kResourcesTable},
                              {u"index"_s, u"Index1"_s, u"Resources"_s,
                               u"CREATE INDEX Index1 ON Resources (IDTag)"_s}};
    // Index1 is the index name in Resources.db as well; that is no clash, as index names need to
    // be unique only within one database file.
    QTest::newRow("ResourcesStats.db")
        << u"ResourcesStats.db"_s
        << QList<QStringList>{
               {u"table"_s, u"Statistics"_s, u"Statistics"_s, kStatisticsTable},
               {u"index"_s, u"Index1"_s, u"Statistics"_s,
                u"CREATE INDEX Index1 ON Statistics (RecordID, LogDate, Resource)"_s}};
    // One entry only: the index SQLite makes for the primary key has no statement, so schemaOf()
    // leaves it out.
    QTest::newRow("Security.db") << u"Security.db"_s
                                 << QList<QStringList>{
                                        {u"table"_s, u"Security"_s, u"Security"_s, kSecurityTable}};
}

void Test_workspace::createsSchema()
{
    QFETCH(QString, name);
    QFETCH(QList<QStringList>, schema);
    const QString file = Paths::databaseFile(name);

    QVERIFY(GlobalFunctions::CreateDatabase(name, file, builtInKey()));

    QCOMPARE(schemaOf(file, builtInKey()), schema);
    // Read without the engine: an unencrypted SQLite file starts with this text, so its absence
    // shows that the key was really applied. The literal has 15 characters; the sixteenth octet of
    // a plain header is a zero and is not compared.
    QFile raw(file);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(!raw.read(16).startsWith("SQLite format 3"));
    // The whole list is compared, so a second message, or a warning beside the success, fails the
    // test as well.
    QCOMPARE(m_workspace->logMessages(), QStringList{name + u" successfully created."_s});
}

void Test_workspace::securityHoldsOneSeedRow()
{
    const QString file = Paths::databaseFile(u"Security.db"_s);
    QVERIFY(GlobalFunctions::CreateDatabase(u"Security.db"_s, file, builtInKey()));

    // The complete result is compared, so an extra row fails as much as a missing one. The
    // parentheses keep the preprocessor from splitting the macro's arguments at the comma inside
    // the braces.
    QCOMPARE(readRows(file, builtInKey(), u"SELECT Identifier, Contents FROM Security"_s),
             (QList<QStringList>{{u"Kelvor"_s, u"1977-09-01"_s}}));
}

void Test_workspace::fileOpensOnlyWithItsKey_data()
{
    QTest::addColumn<QByteArray>("createKey");
    QTest::addColumn<QByteArray>("otherKey");

    QTest::newRow("built-in key, opened with a password") << builtInKey() << QByteArray("Secret 1");
    QTest::newRow("password, opened with the built-in key")
        << QByteArray("Secret 1") << builtInKey();
}

void Test_workspace::fileOpensOnlyWithItsKey()
{
    QFETCH(QByteArray, createKey);
    QFETCH(QByteArray, otherKey);
    const QString file = Paths::databaseFile(u"Security.db"_s);
    QVERIFY(GlobalFunctions::CreateDatabase(u"Security.db"_s, file, createKey));

    Database wrong(file, otherKey);
    // The wrong key has to be noticed by connect() itself and not only by a later query.
    QVERIFY(!wrong.connect());
    QCOMPARE(wrong.errorCode(), 26); // "file is not a database"

    // Opening with the right key afterwards shows that the refusal came from the key and that the
    // failed attempt did no harm to the file.
    Database right(file, createKey);
    QVERIFY2(right.connect(), qPrintable(right.errorString()));
}

void Test_workspace::replacesAnExistingFile()
{
    // The old file was made with another key and holds a resource: the new one has neither.
    const QString file = Paths::databaseFile(u"Resources.db"_s);
    QVERIFY(GlobalFunctions::CreateDatabase(u"Resources.db"_s, file, "Secret 1"));
    {
        // The inner scope destroys this connection before the file is replaced below.
        Database old(file, "Secret 1");
        QVERIFY(old.connect());
        QVERIFY(old.insertRecord(u"Resources"_s, {{u"IDTag"_s, u"old"_s}}));
    }

    QVERIFY(GlobalFunctions::CreateDatabase(u"Resources.db"_s, file, builtInKey()));

    Database db(file, builtInKey());
    QVERIFY2(db.connect(), qPrintable(db.errorString()));
    const auto rows = db.select(u"SELECT IDTag FROM Resources"_s);
    // A failed query and an empty result are different things: the first check makes sure there is
    // a result before it is dereferenced.
    QVERIFY(rows);
    QVERIFY(rows->isEmpty());
    // The table and its index, as listed in createsSchema_data().
    QCOMPARE(schemaOf(file, builtInKey()).size(), 2);
}

void Test_workspace::failureLeavesNoFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("obstacle");

    QTest::newRow("target is a directory") << u"Resources.db"_s << u"directory"_s;
    QTest::newRow("folder missing") << u"ResourcesStats.db"_s << u"no folder"_s;
    // The null obstacle matches neither branch of the test, so the folders stay intact and the
    // name alone has to cause the failure.
    QTest::newRow("unknown name") << u"Other.db"_s << QString();
}

void Test_workspace::failureLeavesNoFile()
{
    QFETCH(QString, name);
    QFETCH(QString, obstacle);
    const QString file = Paths::databaseFile(name);
    // A directory at the very path of the file keeps it from being opened as one; removing the
    // workspace folder leaves no place to create it in.
    if (obstacle == QLatin1String("directory"))
        QVERIFY(QDir().mkpath(file));
    else if (obstacle == QLatin1String("no folder"))
        QVERIFY(QDir(Paths::workspaceDir()).removeRecursively());

    QVERIFY(!GlobalFunctions::CreateDatabase(name, file, builtInKey()));

    // isFile() rather than exists(): in the directory row the obstacle itself is still at this
    // path, and exists() would report it.
    QVERIFY(!QFileInfo(file).isFile());
    QVERIFY(!QFileInfo::exists(file + u"-journal"_s));
    const QStringList lines = m_workspace->logLines();
    QVERIFY2(hasLevel(lines, u"Error"_s), qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(!lines.join(QLatin1Char('\n')).contains(u"successfully created"_s));
}

// A journal of an earlier file of the name is none of the new file's: it goes before the file is
// made, with or without a file beside it.
void Test_workspace::journalLeftBesideGoes()
{
    const QString file = Paths::databaseFile(u"Security.db"_s);
    QFile journal(file + u"-journal"_s);
    // No database is made first, so this covers a journal lying there alone. close() writes out
    // what is still buffered, so that all 4096 octets are on disk before the creation starts.
    QVERIFY(journal.open(QIODevice::WriteOnly));
    QVERIFY(journal.write(QByteArray(4096, 'j')) == 4096);
    journal.close();

    QVERIFY(GlobalFunctions::CreateDatabase(u"Security.db"_s, file, builtInKey()));

    QVERIFY(!QFileInfo::exists(journal.fileName()));
    QCOMPARE(readRows(file, builtInKey(), u"SELECT count(*) FROM Security"_s),
             QList<QStringList>{{u"1"_s}});
}

void Test_workspace::fileThatHoldsNothingIsMadeAgain_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("generation"); // of the file in Backups/; 0 for none
    QTest::addColumn<bool>("madeAgain");

    QTest::newRow("no octet") << u"empty"_s << 0 << true;
    QTest::newRow("its header alone") << u"header"_s << 0 << true;
    // The journal of a schema's transaction cut short before its commit, which the engine never
    // rolls back and leaves beside the file.
    QTest::newRow("its header and a journal") << u"journal"_s << 0 << true;
    QTest::newRow("no octet, generation 1 of it") << u"empty"_s << 1 << false;
    QTest::newRow("its header alone, generation 3 of it") << u"header"_s << 3 << false;
    QTest::newRow("another table") << u"other"_s << 0 << false;
}

// A file that a start killed while making it left holding nothing, and that no backup holds, is
// made again under the key; any other is left as it is, with the error that named it.
void Test_workspace::fileThatHoldsNothingIsMadeAgain()
{
    QFETCH(QString, shape);
    QFETCH(int, generation);
    QFETCH(bool, madeAgain);
    const QString name = u"Resources.db"_s;
    const QString file = Paths::databaseFile(name);
    const QString journal = file + u"-journal"_s;
    {
        QFile empty(file);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    // The empty file is removed so that create() starts from none. Without a further statement the
    // result is a database with no table; only "other" adds one.
    if (shape != QLatin1String("empty")) {
        QVERIFY(QFile::remove(file));
        Database made(file, builtInKey());
        QVERIFY(made.create());
        if (shape == QLatin1String("other"))
            QVERIFY(made.execute(u"CREATE TABLE Other (Name VARCHAR)"_s));
    }
    if (shape == QLatin1String("journal")) {
        QFile left(journal);
        // Written once the connection above is gone. SQLite does not roll back a journal whose
        // header is zeroed, so it stays where it is.
        QVERIFY(left.open(QIODevice::WriteOnly));
        QVERIFY(left.write(QByteArray(2048, '\0')) == 2048);
    }
    // The backup is a complete database of the same name, under the same key.
    if (generation > 0)
        QVERIFY(GlobalFunctions::CreateDatabase(name, Backups::generationFile(name, generation),
                                                builtInKey()));
    // Taken before the connection is opened, so the later comparison also covers what connect()
    // and hasTable() might do to the file.
    const QByteArray before = [&] {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }();
    // Making a backup above logs a message of its own; counting from here keeps it out of the
    // comparison.
    const qsizetype logged = m_workspace->logMessages().size();
    Database db(file, builtInKey());
    QVERIFY(db.connect());
    // This call must come before MakeAgainIfUnfinished(): it leaves the error "12: no table
    // Resources" in db, which has to be still there when the file is not made again.
    QVERIFY(!db.hasTable(u"Resources"_s));

    QCOMPARE(GlobalFunctions::MakeAgainIfUnfinished(name, db, builtInKey()), madeAgain);

    const QStringList said = m_workspace->logMessages().mid(logged);
    if (!madeAgain) {
        QCOMPARE(said, QStringList());
        QCOMPARE(db.errorString(), u"12: no table Resources"_s);
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), before);
        return;
    }
    // The order matters: first the reason, then the message that CreateDatabase logs for any new
    // file.
    QCOMPARE(said, QStringList({u"Database Resources.db holds nothing and has no backup: a start "
                                "that never finished left it; it is made again."_s,
                                u"Resources.db successfully created."_s}));
    // The same Database object must be usable at once: the test does not connect it again.
    QVERIFY(db.isConnected());
    QVERIFY(db.hasTable(u"Resources"_s));
    // Closed first, so that a journal found now could not belong to this connection.
    db.close();
    QVERIFY(!QFileInfo::exists(journal));
    QCOMPARE(schemaOf(file, builtInKey()).size(), 2);
}

// Runs the tests without a GUI application, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(Test_workspace)
#include "tst_workspace.moc"
