/*
 * Puts the settings through create, load, save, read and factory reset, and checks what lands in
 * the Configuration table, in memory, in the log and in the error window. init() gives each test a
 * pinned clock, a new workspace and an AppState with built settings, and collects error-window
 * messages in m_shown; cleanup() undoes this. A typical test prepares the file or the in-memory
 * map, calls MyIdentity, then reads the rows back by a separate route and compares whole maps.
 * Failures come from real causes such as a trigger, another key, a folder in the way or an empty
 * file, and the tests then check that file and memory stayed as they were.
 */
#include "core/AppState.h"
#include "platform/BuiltInKey.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "platform/RuntimeError.h"
#include "platform/SqlDate.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/MyLog.h"
#include "support/StoreFixture.h"
#include "support/TestWorkspace.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// init() pins the clock here, so a newly created file must carry this text as its
// LastUpdateSearchDate. It has to stay in the form that at() can parse.
const QString kCreatedAt = u"2024-06-01 12:34:56"_s;
// %1 takes the number of rows written, for example the count of defaults plus 2 after a factory
// reset.
const QString kSaved = u"Software configuration saved successfully (%1 records)."_s;
const QString kResetDone = u"Software configuration has been set back to factory defaults."_s;
// Must stay the same as the text raised by the trigger in freezeSettings(), because
// verifyErrorLine() compares the whole message.
const QString kFrozen = u"settings are frozen"_s;

// Save and QuietSave differ only in the flag run() passes to ConfigSave, and both report errors
// under one name.
enum class Operation { Load, Save, QuietSave, FactoryReset, Read };

// Gives the name that an error message for this operation must start with.
QString operationName(Operation operation)
{
    switch (operation) {
    case Operation::Load:
        return u"MyIdentity.ConfigLoad"_s;
    case Operation::Save:
    case Operation::QuietSave:
        return u"MyIdentity.ConfigSave"_s;
    case Operation::FactoryReset:
        return u"MyIdentity.ConfigFactoryReset"_s;
    case Operation::Read:
        return u"MyIdentity.ConfigRead"_s;
    }
    // Reached only with a value outside the enumerators.
    return {};
}

// True when the operation reports success (for the read: returns anything).
bool run(Operation operation)
{
    switch (operation) {
    case Operation::Load:
        return MyIdentity::ConfigLoad();
    case Operation::Save:
        return MyIdentity::ConfigSave(false);
    case Operation::QuietSave:
        return MyIdentity::ConfigSave(true);
    case Operation::FactoryReset:
        return MyIdentity::ConfigFactoryReset();
    case Operation::Read:
        // A read has no success flag, so an empty map counts as failure. The tests that use it
        // expect exactly that from a file that cannot be read.
        return !MyIdentity::ConfigRead().isEmpty();
    }
    return false;
}

// The parse result is dereferenced unchecked, so the text must be a valid date and time. Callers
// pass literals from this file's constants and test rows.
QDateTime at(const QString& sqlDateTime)
{
    return *SqlDate::parseDateTime(sqlDateTime);
}

// The stored text form every reader converts back: "true"/"false" and decimal digits.
QString storedForm(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? u"true"_s : u"false"_s;
    if (value.typeId() == QMetaType::Int)
        return QString::number(value.toInt());
    // Text passes through unchanged, so QVariant(45) and the loaded "45" both end as "45" and maps
    // from before and after a load can be compared.
    return value.toString();
}

// Builds the rows the table should hold for a settings map, ready for comparison with
// storedRows(). Both sides are sorted maps, so the order of rows in the table does not matter.
QMap<QString, QString> storedForms(const QVariantMap& settings)
{
    QMap<QString, QString> texts;
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        texts.insert(it.key(), storedForm(it.value()));
    return texts;
}

// Reads the table directly instead of through ConfigLoad or ConfigRead, so the check does not lean
// on the code under test. The default argument is evaluated at each call and so follows the
// current test's workspace.
QMap<QString, QString> storedRows(const QString& file = MyIdentity::settingsFile())
{
    QMap<QString, QString> rows;
    const auto selected = readRows(file, QByteArray(kBuiltInDatabaseKey),
                                   u"SELECT Label, Value FROM Configuration"_s);
    // Column 0 is the label and column 1 the value, as ordered in the SELECT.
    for (const QStringList& row : selected)
        rows.insert(row.at(0), row.at(1));
    return rows;
}

// Runs statements on the settings file the way another program would.
void executeOnSettings(const QStringList& statements)
{
    Database db(MyIdentity::settingsFile(), QByteArray(kBuiltInDatabaseKey));
    // By default a failed QVERIFY2 marks the test as failed but returns only from this helper, so
    // the calling test still runs on.
    QVERIFY2(db.connect(), qPrintable(db.errorString()));
    for (const QString& sql : statements)
        QVERIFY2(db.execute(sql), qPrintable(sql + u": "_s + db.errorString()));
}

// Makes the next insert of "LogPeriod" fail inside the engine, after earlier rows went in.
void freezeSettings()
{
    // RAISE(ABORT) undoes only the failing statement and leaves an open transaction with its
    // earlier changes. The stored rows therefore stay as they were only if the caller rolls back.
    // The trigger lives in the file, so it must be added after the setup has done its own inserts.
    executeOnSettings({u"CREATE TRIGGER frozen BEFORE INSERT ON Configuration "
                       "WHEN NEW.Label = 'LogPeriod' "
                       "BEGIN SELECT RAISE(ABORT, 'settings are frozen'); END"_s});
}

// Makes a database under a key the test chooses, either to stand as an older file or to be one
// that MyIdentity cannot use.
void createWithKey(const QString& file, const QByteArray& key, const QStringList& statements)
{
    Database db(file, key);
    QVERIFY2(db.create(), qPrintable(db.errorString()));
    for (const QString& sql : statements)
        QVERIFY2(db.execute(sql), qPrintable(db.errorString()));
}

} // namespace

// Lets Operation travel as a test data column. The macro specialises a Qt template, so it has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

class Test_myidentity : public QObject
{
    Q_OBJECT

private:
    // Declared ahead of m_app so that it is destroyed after it, the same order cleanup() follows.
    std::unique_ptr<TestWorkspace> m_workspace;
    std::unique_ptr<AppState> m_app;
    // Messages the error window would have shown in the current test; it must stay empty where no
    // error is expected.
    QStringList m_shown;

    // Returns a reference into m_app, so a test can insert one key or assign a whole new map. It
    // needs m_app to exist.
    QVariantMap& settings() { return m_app->ConfigDetails; }
    QStringList messages() const { return m_workspace->logMessages(); }
    QString lastLine() const
    {
        // With an empty log the index is -1, and value() then gives an empty string where at()
        // would assert.
        return m_workspace->logLines().value(m_workspace->logLines().size() - 1);
    }

    // The settings file as the first start leaves it, loaded into memory.
    void createAndLoad()
    {
        // The order matters: loading with no file in place fails with code 14. After both calls
        // the loaded values are text, and ID and LastUpdateSearchDate have joined the defaults.
        QVERIFY(MyIdentity::DatabaseCreate());
        QVERIFY(MyIdentity::ConfigLoad());
    }

    // The same message must be the last log line and the only window message, for example
    // "MyIdentity.ConfigSave: DB engine error... 19: settings are frozen". It cannot be used once
    // a test has already shown another error.
    void verifyErrorLine(const QString& operation, const QString& codeAndMessage)
    {
        const QString expected = operation + u": DB engine error... "_s + codeAndMessage;
        QVERIFY2(lastLine().endsWith(u" | Error | "_s + expected), qPrintable(lastLine()));
        QCOMPARE(m_shown, QStringList{expected});
    }

private slots:
    // Qt Test calls this before each test function and again for each of its data rows, so no row
    // sees what an earlier one left behind.
    void init()
    {
        Clock::setFixedNow(at(kCreatedAt));
        m_workspace = std::make_unique<TestWorkspace>();
        m_workspace->makeFolders();
        m_app = std::make_unique<AppState>();
        // Must follow the creation of m_app, since settings() reaches through it.
        settings() = buildConfiguration();
        m_shown.clear();
        // The handler captures this object and writes to m_shown, so cleanup() has to take it out
        // again.
        MyLog::setErrorWindowHandler([this](const QString& message) { m_shown.append(message); });
    }

    // One reading of every whole-number setting: a stored text that cannot mean anything
    // reads as the default, and a Warning naming the key is logged once for it.
    void numbersReadOnce_data()
    {
        // In the rows that warn, the value column holds the key's default: 2 for the backup
        // interval, 30 for the log period, 587 for the port and 4 for the connection method.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("warned");
        QTest::newRow("interval, letters")
            << ConfigKey::DatabaseBackupInterval << u"abc"_s << 2 << true;
        QTest::newRow("interval, in range")
            << ConfigKey::DatabaseBackupInterval << u"0"_s << 0 << false;
        QTest::newRow("interval, negative")
            << ConfigKey::DatabaseBackupInterval << u"-1"_s << 2 << true;
        QTest::newRow("log period, negative") << ConfigKey::LogPeriod << u"-5"_s << 30 << true;
        QTest::newRow("log period, blanks around")
            << ConfigKey::LogPeriod << u" 90 "_s << 90 << false;
        // 123456789012 is beyond a 32-bit int, whose highest value is 2147483647, so it must fall
        // back to 587 instead of wrapping round.
        QTest::newRow("port, twelve digits")
            << ConfigKey::SMTPGatewayPort << u"123456789012"_s << 587 << true;
        QTest::newRow("port, digits then more")
            << ConfigKey::SMTPGatewayPort << u"35025x"_s << 587 << true;
        // Zero is accepted for the backup interval above but not for a port: the allowed range
        // belongs to the key.
        QTest::newRow("port, zero") << ConfigKey::SMTPGatewayPort << u"0"_s << 587 << true;
        QTest::newRow("port") << ConfigKey::SMTPGatewayPort << u"2525"_s << 2525 << false;
        QTest::newRow("method, out of range")
            << ConfigKey::SMTPConnectionMethod << u"7"_s << 4 << true;
        QTest::newRow("URL call method")
            << ConfigKey::NotificationURLCallHTTPSMethod << u"1"_s << 1 << false;
    }
    void numbersReadOnce()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(int, value);
        QFETCH(bool, warned);
        settings().insert(key, stored);
        QCOMPARE(Config::readInt(key), value);
        // The second read must give the same value without logging again, which the count of one
        // warning below proves.
        QCOMPARE(Config::readInt(key), value);
        const QStringList warnings = m_workspace->logLines().filter(u" | Warning | "_s);
        // Also guards the next check: on a wrong count the test ends here, so first() is not
        // called on an empty list.
        QCOMPARE(warnings.size(), warned ? 1 : 0);
        if (warned)
            QVERIFY2(warnings.first().contains(key) && warnings.first().contains(stored),
                     qPrintable(warnings.first()));
    }

    // The warning cuts what it quotes of the stored text after the mask has read it whole.
    void unusableNumberIsMaskedBeforeTheCut()
    {
        settings().insert(ConfigKey::SMTPGatewayPort,
                          u"https://admin:"_s + QString(200, u'p') + u"@mail.test/"_s);
        QCOMPARE(Config::readInt(ConfigKey::SMTPGatewayPort), 587);
        const QStringList warnings = m_workspace->logLines().filter(u" | Warning | "_s);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains(u"holds \"https://***@mail.test/\""_s),
                 qPrintable(warnings.first()));
    }

    // The port column uses -1 for text that yields no port number.
    void portNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("digits") << u"587"_s << 587;
        QTest::newRow("blanks around") << u" 25 "_s << 25;
        QTest::newRow("digits, then more") << u"25 (smtp)"_s << -1;
        QTest::newRow("no digits") << u"smtp"_s << -1;
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("highest") << u"65535"_s << 65535;
        // One past 65535, the highest number a 16-bit port can hold.
        QTest::newRow("past the highest") << u"65536"_s << -1;
    }
    void portNumbers()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        // An empty result becomes -1, which no valid port can equal, so one comparison covers both
        // outcomes.
        QCOMPARE(Config::portNumber(text).value_or(-1), port);
    }

    // Runs after each test, a failed one included. The handler goes first because it refers to
    // this object, and the workspace outlives the AppState.
    void cleanup()
    {
        MyLog::setErrorWindowHandler({});
        m_app.reset();
        m_workspace.reset();
        Clock::useSystemClock();
    }

    void createWritesIdentityDateAndDefaults()
    {
        QVERIFY(MyIdentity::DatabaseCreate());

        QMap<QString, QString> expected = storedForms(defaultConfiguration());
        // The identity and the creation time are the two rows that creation adds to the defaults.
        expected.insert(u"ID"_s, u"Velmoran"_s);
        expected.insert(u"LastUpdateSearchDate"_s, kCreatedAt);
        QCOMPARE(storedRows(), expected);
        // These literals check the text form itself; the comparison above builds its expectation
        // with storedForm() and would share a mistake made there.
        QCOMPARE(storedRows().value(u"UpdateAutoSearch"_s), u"false"_s);
        QCOMPARE(storedRows().value(u"MainWindowVisibility"_s), u"true"_s);
        QCOMPARE(storedRows().value(u"LogPeriod"_s), u"30"_s);
        QCOMPARE(messages().last(), u"AppSettings.db successfully created."_s);
        QVERIFY(m_shown.isEmpty());
    }

    // With another key the old file cannot be opened, so creation has to replace the file and not
    // just its table.
    void createReplacesExistingFile_data()
    {
        QTest::addColumn<QByteArray>("oldKey");
        QTest::newRow("same key") << QByteArray(kBuiltInDatabaseKey);
        QTest::newRow("another key") << QByteArray("another key of 20 ch");
    }

    void createReplacesExistingFile()
    {
        QFETCH(QByteArray, oldKey);
        createWithKey(MyIdentity::settingsFile(), oldKey,
                      {u"CREATE TABLE Configuration (Label VARCHAR PRIMARY KEY, Value VARCHAR)"_s,
                       u"INSERT INTO Configuration VALUES ('LogPeriod', '7')"_s,
                       u"INSERT INTO Configuration VALUES ('Leftover', 'old')"_s});
        // Tells three sources apart: the old file holds 7, the default is 30 and memory holds 45.
        // The new file must say 45, and the Leftover row must be gone.
        settings().insert(ConfigKey::LogPeriod, 45);

        QVERIFY(MyIdentity::DatabaseCreate());

        QMap<QString, QString> expected = storedForms(settings());
        expected.insert(u"ID"_s, u"Velmoran"_s);
        expected.insert(u"LastUpdateSearchDate"_s, kCreatedAt);
        QCOMPARE(storedRows(), expected);
        QCOMPARE(storedRows().value(u"LogPeriod"_s), u"45"_s);
    }

    void createFailureIsReported_data()
    {
        QTest::addColumn<QString>("blocked");
        // Folders stand where files must go: neither can be replaced, even by root.
        QTest::newRow("settings file") << u"AppSettings.db"_s;
        // SQLite puts its rollback journal beside the database under this name, so here the path
        // of the settings file itself is free and the failure comes from its companion.
        QTest::newRow("journal") << u"AppSettings.db-journal"_s;
    }

    void createFailureIsReported()
    {
        QFETCH(QString, blocked);
        // The inner folder keeps the blocking one from being empty, so a plain folder removal
        // cannot clear the way.
        QVERIFY(QDir().mkpath(Paths::systemFile(blocked + u"/inside"_s)));

        QVERIFY(!MyIdentity::DatabaseCreate());

        // Asks for a non-zero code and some message text without fixing either, as the two blocked
        // paths need not fail with the same code.
        static const QRegularExpression errorLine(
            u"^MyIdentity\\.DatabaseCreate: DB engine error\\.\\.\\. [1-9][0-9]*: \\S.*$"_s);
        QCOMPARE(m_shown.size(), 1);
        QVERIFY2(errorLine.match(m_shown.first()).hasMatch(), qPrintable(m_shown.first()));
        QVERIFY(lastLine().endsWith(u" | Error | "_s + m_shown.first()));
        QVERIFY(!messages().contains(u"AppSettings.db successfully created."_s));
        // Nothing that would pass for a settings file at the next start.
        QVERIFY(!QFileInfo(MyIdentity::settingsFile()).isFile());
    }

    void loadTurnsValuesIntoTextAndAddsIdentity()
    {
        QVERIFY(MyIdentity::DatabaseCreate());

        QVERIFY(MyIdentity::ConfigLoad());

        QCOMPARE(messages().last(), u"Software configuration loaded successfully."_s);
        QCOMPARE(settings().value(ConfigKey::ID), QVariant(u"Velmoran"_s));
        // The two extra keys are ID and LastUpdateSearchDate.
        QCOMPARE(settings().size(), configDefaults().size() + 2);
        // The Value column holds text, so a loaded number or flag is a string until a reader
        // converts it.
        for (auto it = settings().constBegin(); it != settings().constEnd(); ++it)
            QVERIFY2(it.value().typeId() == QMetaType::QString, qPrintable(it.key()));
        // Every reader still gets the default it had before the load.
        for (const ConfigDefault& entry : configDefaults()) {
            // The type of the default decides which reader applies, so a default of 30 must come
            // back as 30 from the loaded text "30".
            if (entry.value.typeId() == QMetaType::Bool)
                QVERIFY2(Config::readBool(entry.key) == entry.value.toBool(),
                         qPrintable(entry.key));
            else if (entry.value.typeId() == QMetaType::Int)
                QVERIFY2(Config::readInt(entry.key) == entry.value.toInt(), qPrintable(entry.key));
            else
                QCOMPARE(Config::readText(entry.key), entry.value.toString());
        }
    }

    // A load lays the rows over the map in memory and does not replace it, so a deleted row leaves
    // the earlier value in place.
    void loadKeepsKeysWithoutRowsAndAddsUnknownLabels()
    {
        QVERIFY(MyIdentity::DatabaseCreate());
        executeOnSettings({u"DELETE FROM Configuration WHERE Label = 'LogPeriod'"_s,
                           u"INSERT INTO Configuration VALUES ('FromElsewhere', 'kept')"_s});

        QVERIFY(MyIdentity::ConfigLoad());
        // Still the int 30 from init() and not the text "30", which shows that no row touched it.
        QCOMPARE(settings().value(ConfigKey::LogPeriod), QVariant(30));
        QCOMPARE(settings().value(u"FromElsewhere"_s), QVariant(u"kept"_s));

        // A save writes the whole map, so the deleted row returns and the unknown label survives.
        QVERIFY(MyIdentity::ConfigSave(false));
        QCOMPARE(storedRows().value(u"LogPeriod"_s), u"30"_s);
        QCOMPARE(storedRows().value(u"FromElsewhere"_s), u"kept"_s);
    }

    void savedValuesReadBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");

        QTest::newRow("true") << ConfigKey::UpdateAutoSearch << QVariant(true);
        QTest::newRow("false") << ConfigKey::MainWindowVisibility << QVariant(false);
        QTest::newRow("whole number") << ConfigKey::SMTPGatewayPort << QVariant(465);
        QTest::newRow("zero") << ConfigKey::DatabaseBackupInterval << QVariant(0);
        // The quotes and the semicolon would break a statement pasted together from strings, so
        // this row passes only if the value reaches the engine as data.
        QTest::newRow("text with quotes and UTF-8")
            << ConfigKey::SMTPGatewayPassword << QVariant(u"pa'ss\"wörd; DROP--"_s);
        QTest::newRow("empty text") << ConfigKey::SMSGatewayEncoding << QVariant(QString());
    }

    void savedValuesReadBack()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        createAndLoad();
        settings().insert(key, value);

        QVERIFY(MyIdentity::ConfigSave(false));
        // Puts the built settings back first, so the value checked below can only have come from
        // the file.
        settings() = buildConfiguration();
        QVERIFY(MyIdentity::ConfigLoad());

        // Whatever type was saved, a load brings back text; the typed reader then has to restore
        // the value.
        QCOMPARE(settings().value(key).typeId(), QMetaType::QString);
        if (value.typeId() == QMetaType::Bool)
            QCOMPARE(Config::readBool(key), value.toBool());
        else if (value.typeId() == QMetaType::Int)
            QCOMPARE(Config::readInt(key), value.toInt());
        else
            QCOMPARE(Config::readText(key), value.toString());
    }

    void saveWritesOneRowPerKey_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("with success line") << false;
        QTest::newRow("quiet") << true;
    }

    void saveWritesOneRowPerKey()
    {
        QFETCH(bool, quiet);
        createAndLoad();
        // This key is not among the defaults, which makes it the third extra row in the expected
        // count.
        settings().insert(ConfigKey::LastDatabaseBackup, u"2024-06-01 12:00:00"_s);
        settings().insert(ConfigKey::LogPeriod, 45);
        // Added after the load, so memory does not know it. It must disappear, because a save
        // leaves only the keys of the map in the table.
        executeOnSettings({u"INSERT INTO Configuration VALUES ('Stray', 'gone')"_s});
        const QStringList before = messages();

        QVERIFY(MyIdentity::ConfigSave(quiet));

        QCOMPARE(storedRows(), storedForms(settings()));
        // The defaults, ID, LastUpdateSearchDate and LastDatabaseBackup.
        const QStringList expectedLines =
            quiet ? QStringList() : QStringList{kSaved.arg(configDefaults().size() + 3)};
        // Looks only at lines logged after the snapshot, so a quiet save must add none at all.
        QCOMPARE(messages().mid(before.size()), expectedLines);
        QVERIFY(m_shown.isEmpty());
    }

    void saveFailureKeepsStoredRows_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("with success line") << false;
        QTest::newRow("quiet") << true;
    }

    void saveFailureKeepsStoredRows()
    {
        QFETCH(bool, quiet);
        createAndLoad();
        const QMap<QString, QString> before = storedRows();
        // Comes after the snapshot and the first creation, which itself has to insert LogPeriod.
        freezeSettings();
        settings().insert(ConfigKey::LogPeriod, 45);
        settings().insert(ConfigKey::UpdateAutoSearch, true);
        settings().insert(ConfigKey::LastDatabaseBackup, u"2024-06-01 12:00:00"_s);

        QVERIFY(!MyIdentity::ConfigSave(quiet));

        QCOMPARE(storedRows(), before);
        // 19 is SQLite's constraint error, the code RAISE(ABORT) produces. The check runs for both
        // flags, so quiet drops the success line but not the error.
        verifyErrorLine(u"MyIdentity.ConfigSave"_s, u"19: "_s + kFrozen);
        for (const QString& message : messages())
            QVERIFY2(!message.startsWith(u"Software configuration saved"_s), qPrintable(message));
    }

    void secondInstanceWritesNoSetting_data()
    {
        QTest::addColumn<QString>("operation");
        // The row name doubles as the value that selects the call in the test below.
        for (const char* name : {"save", "quiet save", "factory reset", "update search date"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // A second instance shares the running one's settings file: whatever runs in it leaves the
    // file as it is to the byte and writes no line about it.
    void secondInstanceWritesNoSetting()
    {
        QFETCH(QString, operation);
        createAndLoad();
        // This status is what marks the process as a second instance. It is set after
        // createAndLoad(), so the file already exists by then.
        m_app->DataExchange.insert(ExchangeKey::MyInstanceStatus, u"multiple"_s);
        const QByteArray before = StoreFixture::contents(MyIdentity::settingsFile());
        const QStringList logged = messages();
        // Gives the operations a change to write, so a save that went through would alter the
        // bytes of the file.
        settings().insert(ConfigKey::LogPeriod, 45);
        if (operation == u"factory reset"_s)
            QVERIFY(!MyIdentity::ConfigFactoryReset());
        else if (operation == u"update search date"_s)
            MyIdentity::RecordUpdateSearch();
        else
            QVERIFY(!MyIdentity::ConfigSave(operation == u"quiet save"_s));
        // RecordUpdateSearch gives the test no result to check, so the unchanged file and log are
        // the evidence for that row.
        QCOMPARE(StoreFixture::contents(MyIdentity::settingsFile()), before);
        QCOMPARE(messages(), logged);
        QVERIFY(m_shown.isEmpty());
    }

    void factoryResetKeepsSearchDateAndIdentity()
    {
        createAndLoad();
        // Differs from the creation time, so the test can tell a kept date from a newly written
        // one.
        settings().insert(ConfigKey::LastUpdateSearchDate, u"2023-05-06 07:08:09"_s);
        settings().insert(ConfigKey::LastDatabaseBackup, u"2024-06-01 12:00:00"_s);
        settings().insert(ConfigKey::LogPeriod, u"45"_s);
        settings().insert(ConfigKey::UpdateAutoSearch, u"true"_s);
        settings().insert(u"FromElsewhere"_s, u"dropped"_s);
        // Puts the extra rows into the file too, so the reset has to clear both the table and the
        // memory.
        QVERIFY(MyIdentity::ConfigSave(false));
        m_app->DataExchange.insert(ExchangeKey::LastNativePath,
                                   QDir::toNativeSeparators(m_workspace->path()));

        QVERIFY(MyIdentity::ConfigFactoryReset());

        // The defaults keep their own types here, so after a reset memory must hold the int 30
        // again and not the text "30".
        QVariantMap expected = defaultConfiguration();
        expected.insert(ConfigKey::LastUpdateSearchDate, u"2023-05-06 07:08:09"_s);
        expected.insert(ConfigKey::ID, u"Velmoran"_s);
        QCOMPARE(storedRows(), storedForms(expected));
        QCOMPARE(settings(), expected);
        QCOMPARE(m_app->DataExchange.value(ExchangeKey::LastNativePath).toString(),
                 QDir::toNativeSeparators(Paths::desktopDir()));
        // The save line comes first and the reset line second. The count is the defaults plus 2,
        // because LastDatabaseBackup and FromElsewhere are gone.
        QCOMPARE(messages().mid(messages().size() - 2),
                 (QStringList{kSaved.arg(configDefaults().size() + 2), kResetDone}));
        QVERIFY(m_shown.isEmpty());
    }

    void factoryResetFailureChangesNothing()
    {
        createAndLoad();
        settings().insert(ConfigKey::LogPeriod, u"45"_s);
        settings().insert(ConfigKey::LastDatabaseBackup, u"2024-06-01 12:00:00"_s);
        QVERIFY(MyIdentity::ConfigSave(false));
        const QMap<QString, QString> rowsBefore = storedRows();
        const QVariantMap settingsBefore = settings();
        m_app->DataExchange.insert(ExchangeKey::LastNativePath,
                                   QDir::toNativeSeparators(m_workspace->path()));
        // Must follow the save above, which would otherwise hit the trigger itself.
        freezeSettings();
        const qsizetype linesBefore = messages().size();

        QVERIFY(!MyIdentity::ConfigFactoryReset());

        QCOMPARE(storedRows(), rowsBefore);
        QCOMPARE(settings(), settingsBefore);
        QCOMPARE(m_app->DataExchange.value(ExchangeKey::LastNativePath).toString(),
                 QDir::toNativeSeparators(m_workspace->path()));
        // Exactly one new line means that neither the save line nor the reset line was logged. The
        // next check ties the error to the reset and not to the save.
        QCOMPARE(messages().size(), linesBefore + 1);
        verifyErrorLine(u"MyIdentity.ConfigFactoryReset"_s, u"19: "_s + kFrozen);
    }

    void unopenableFileIsReported_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<int>("code");

        // 26 is SQLite's "not a database" code: read with another key, the content does not look
        // like a database. 14 in the last row means the file could not be opened.
        QTest::newRow("load, another key") << Operation::Load << false << 26;
        QTest::newRow("save, another key") << Operation::Save << false << 26;
        QTest::newRow("quiet save, another key") << Operation::QuietSave << false << 26;
        QTest::newRow("factory reset, another key") << Operation::FactoryReset << false << 26;
        QTest::newRow("read, another key") << Operation::Read << false << 26;
        QTest::newRow("load, no file") << Operation::Load << true << 14;
    }

    void unopenableFileIsReported()
    {
        QFETCH(Operation, operation);
        QFETCH(bool, missing);
        QFETCH(int, code);
        if (!missing) {
            createWithKey(
                MyIdentity::settingsFile(), QByteArray("another key of 20 ch"),
                {u"CREATE TABLE Configuration (Label VARCHAR PRIMARY KEY, Value VARCHAR)"_s,
                 u"INSERT INTO Configuration VALUES ('LogPeriod', '7')"_s});
        }
        // Keeps the raw bytes, since a file under another key cannot be compared row by row
        // through storedRows(). A missing file gives an empty array.
        const QByteArray fileBefore = [] {
            QFile file(MyIdentity::settingsFile());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        settings().insert(ConfigKey::LastDatabaseBackup, u"2024-06-01 12:00:00"_s);
        const QVariantMap settingsBefore = settings();
        const qsizetype linesBefore = messages().size();

        QVERIFY(!run(operation));

        QCOMPARE(settings(), settingsBefore);
        QCOMPARE(messages().size(), linesBefore + 1);
        const QString prefix =
            operationName(operation) + u": DB engine error... "_s + QString::number(code) + u": "_s;
        QCOMPARE(m_shown.size(), 1);
        // The code is fixed but the engine's wording is not; some text just has to follow it.
        QVERIFY2(m_shown.first().startsWith(prefix) && m_shown.first().size() > prefix.size(),
                 qPrintable(m_shown.first()));
        QVERIFY(lastLine().endsWith(u" | Error | "_s + m_shown.first()));
        // SQLite can create a file when it opens a path that does not exist, so a failed load must
        // not leave a new one behind.
        QCOMPARE(QFileInfo::exists(MyIdentity::settingsFile()), !missing);
        if (!missing) {
            QFile file(MyIdentity::settingsFile());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), fileBefore);
        }
    }

    // An empty file or one without the table is found when it is opened: reported with its
    // name, never written, and the start goes on with the settings in memory.
    void unusableFileIsReported_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("empty");
        QTest::newRow("load, no table") << Operation::Load << false;
        QTest::newRow("read, no table") << Operation::Read << false;
        QTest::newRow("load, empty file") << Operation::Load << true;
        QTest::newRow("save, empty file") << Operation::Save << true;
    }

    void unusableFileIsReported()
    {
        QFETCH(Operation, operation);
        QFETCH(bool, empty);
        if (empty) {
            // Opening for writing makes a file of zero bytes, and the end of this block closes it
            // before it is read again. SQLite takes such a file for a new, empty database, so
            // opening it is not an error in itself.
            QFile file(MyIdentity::settingsFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            // The key is the right one here, so the missing Configuration table is the only thing
            // that can fail.
            createWithKey(MyIdentity::settingsFile(), QByteArray(kBuiltInDatabaseKey),
                          {u"CREATE TABLE Other (Label VARCHAR, Value VARCHAR)"_s});
        }
        const QByteArray fileBefore = [] {
            QFile file(MyIdentity::settingsFile());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        const QVariantMap settingsBefore = settings();

        QVERIFY(!run(operation));

        QCOMPARE(settings(), settingsBefore);
        QCOMPARE(m_shown.size(), 1);
        QVERIFY2(m_shown.first().startsWith(operationName(operation)) &&
                     m_shown.first().contains(u"AppSettings.db"_s),
                 qPrintable(m_shown.first()));
        QFile file(MyIdentity::settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), fileBefore);
    }

    void readReturnsStoredValuesOnly()
    {
        createAndLoad();
        // Sets file and memory apart: the file says 12 and memory says 45. ConfigRead must return
        // the text "12" and leave the 45 alone.
        executeOnSettings({u"UPDATE Configuration SET Value = '12' WHERE Label = 'LogPeriod'"_s});
        settings().insert(ConfigKey::LogPeriod, 45);
        const QVariantMap settingsBefore = settings();

        const QVariantMap stored = MyIdentity::ConfigRead();

        QVariantMap expected;
        const auto rows = storedRows();
        for (auto it = rows.constBegin(); it != rows.constEnd(); ++it)
            expected.insert(it.key(), it.value());
        QCOMPARE(stored, expected);
        QCOMPARE(stored.value(ConfigKey::LogPeriod), QVariant(u"12"_s));
        QCOMPARE(settings(), settingsBefore);
    }

    void updatesCheckDue_data()
    {
        QTest::addColumn<QVariant>("autoSearch");
        QTest::addColumn<QString>("lastSearch");
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("due");

        // The switch decides first: when it is off, no age makes the check due. It is a bool
        // before a load and text after one, so both forms have rows.
        QTest::newRow("off, long ago")
            << QVariant(false) << u"2000-01-01 00:00:00"_s << u"2024-07-01 12:00:00"_s << false;
        QTest::newRow("off as stored text") << QVariant(u"false"_s) << u"2000-01-01 00:00:00"_s
                                            << u"2024-07-01 12:00:00"_s << false;
        // June has 30 days, so these two times are exactly 30 days apart, and the limit itself
        // already counts as due.
        QTest::newRow("on, exactly 30 days")
            << QVariant(true) << u"2024-06-01 12:00:00"_s << u"2024-07-01 12:00:00"_s << true;
        QTest::newRow("on as stored text, exactly 30 days")
            << QVariant(u"true"_s) << u"2024-06-01 12:00:00"_s << u"2024-07-01 12:00:00"_s << true;
        // 29 days, 23 hours, 59 minutes and 59 seconds have passed. The calendar dates alone are
        // 30 days apart, so the time of day must count as well.
        QTest::newRow("on, one second short")
            << QVariant(true) << u"2024-06-01 12:00:00"_s << u"2024-07-01 11:59:59"_s << false;
    }

    void updatesCheckDue()
    {
        QFETCH(QVariant, autoSearch);
        QFETCH(QString, lastSearch);
        QFETCH(QString, now);
        QFETCH(bool, due);
        settings().insert(ConfigKey::UpdateAutoSearch, autoSearch);
        settings().insert(ConfigKey::LastUpdateSearchDate, lastSearch);
        // Replaces the time pinned by init(), so the age is measured from lastSearch to this
        // moment.
        Clock::setFixedNow(at(now));

        QCOMPARE(MyIdentity::UpdatesCheckDue(30), due);
    }
};

// Runs the tests on a QCoreApplication without a GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(Test_myidentity)
#include "tst_myidentity.moc"
