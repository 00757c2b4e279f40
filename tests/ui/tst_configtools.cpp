/*
 * Runs the configuration tools of MyIdentity (sheet text, text export, database export and import,
 * printing) against a settings database in a throwaway workspace. A test first puts values in
 * memory with Config::set or on disk through ConfigSave and the file helpers. It then queues the
 * answer a file or print dialog would give and calls the tool. Results are checked on three sides:
 * the bytes on disk, the settings in memory, and the remembered folder. The answer must be queued
 * before the call that uses it, because the tool asks for it while running.
 */
#include "WindowProbe.h"

#include "core/AppState.h"
#include "platform/BuiltInKey.h"
#include "platform/Database.h"
#include "settings/ConfigFiles.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "support/TestWorkspace.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/preferences/ConfigurationTools.h"

#include <QPrinter>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

using namespace WindowProbe;

namespace {

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// A failed QVERIFY marks the test as failed but returns from this helper only, so the caller still
// runs on. The file is flushed and closed when out goes out of scope, before the caller reads it.
void writeBytes(const QString& file, const QByteArray& bytes)
{
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
}

// A settings database as another installation would export it: only the given rows.
void makeSettingsFile(const QString& file, const QByteArray& key, const QList<QStringList>& rows)
{
    Database db(file, key);
    QVERIFY2(db.create(), qPrintable(db.errorString()));
    // Label is the primary key, so giving the same label twice in rows makes the insert fail and
    // with it the test.
    QVERIFY(db.execute(u"CREATE TABLE Configuration (Label VARCHAR PRIMARY KEY, Value VARCHAR)"_s));
    for (const QStringList& row : rows)
        QVERIFY(db.execute(u"INSERT INTO Configuration (Label, Value) VALUES (?, ?)"_s, row));
}

int pdfPages(const QString& file)
{
    // Counts page objects but not the page tree node: "/Type /Page" matches, while the lookahead
    // rejects "/Type /Pages". A file with one tree node and two pages gives 2. Latin-1 turns each
    // byte into one character, so binary streams in the PDF do no harm.
    static const QRegularExpression page(u"/Type\\s*/Page(?!s)"_s);
    return static_cast<int>(QString::fromLatin1(bytesOf(file)).count(page));
}

} // namespace

class Test_configtools : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestWorkspace> m_workspace;
    std::unique_ptr<AppState> m_app;
    std::unique_ptr<QTemporaryDir> m_out;

    // Builds a path only. Nothing is created, which the tests with a missing folder or a missing
    // file depend on.
    QString out(const QString& name) const { return QDir(m_out->path()).filePath(name); }
    QString rememberedFolder() const
    {
        // Gives an empty string while nothing has been remembered. Export and text save store the
        // folder with native separators, so comparisons convert the expected path too.
        return m_app->DataExchange.value(ExchangeKey::LastNativePath).toString();
    }
    QStringList messages() const { return m_workspace->logMessages(); }

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // settings changed by another.
    void init()
    {
        // The seams are reached without an object and can outlive a test, so answers left over
        // from an earlier one are dropped first.
        ModalSeam::clear();
        SystemDialogs::clearSeams();
        m_workspace = std::make_unique<TestWorkspace>();
        m_workspace->makeFolders();
        m_app = std::make_unique<AppState>();
        // The configuration is built in memory before the database is created and loaded.
        // Afterwards the stored LogPeriod is 30, a value the export test relies on.
        m_app->ConfigDetails = buildConfiguration();
        QVERIFY(MyIdentity::DatabaseCreate());
        QVERIFY(MyIdentity::ConfigLoad());
        m_out = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        // Released in the reverse order of init, so the application state is gone before the
        // workspace it was created in.
        m_out.reset();
        m_app.reset();
        m_workspace.reset();
    }

    // What is stored, in key order, passwords in clear; nothing that is only in memory.
    void sheetShowsTheStoredSettings()
    {
        Config::set(ConfigKey::SMTPGatewayPassword, u"p@ss wörd"_s);
        Config::set(ConfigKey::LastDatabaseBackup, u"2024-01-02 03:04:05"_s);
        QVERIFY(MyIdentity::ConfigSave(true));
        // Set after ConfigSave, so this address exists in memory but not in the database, and the
        // sheet must not show it.
        Config::set(ConfigKey::SMTPGatewayServerAddress, u"unsaved.example"_s);

        const QString sheet = MyIdentity::ConfigSheetText();
        QVERIFY(sheet.endsWith(QLatin1Char('\n')));
        QStringList lines = sheet.split(QLatin1Char('\n'));
        // The text ends with a line break, so split leaves an empty last element: "a\n" becomes
        // "a" and "". It has to go before the lines are compared with the rows.
        lines.removeLast();
        QCOMPARE(lines.mid(0, 3),
                 QStringList({u"Velmoran | VLM1983"_s,
                              u"Overview about the current configuration..."_s, QString()}));
        QStringList stored;
        for (const QStringList& row :
             readRows(MyIdentity::settingsFile(), QByteArray(kBuiltInDatabaseKey),
                      u"SELECT Label, Value FROM Configuration"_s))
            stored.append(row.at(0) + u": "_s + row.at(1));
        // The query asks for no order, so the expected lines are sorted here. QString compares by
        // character code, which puts capitals before small letters.
        stored.sort();
        QCOMPARE(lines.mid(3), stored);
        QVERIFY(lines.contains(u"SMTPGatewayPassword: p@ss wörd"_s));
        QVERIFY(!sheet.contains(u"unsaved.example"_s));
        // indexOf with an expression has to match the whole line, hence the trailing ".*". It also
        // means that "ID" finds the line "ID: ..." and not a longer key that ends in ID.
        const auto at = [&lines](const QString& key) {
            return lines.indexOf(QRegularExpression(key + u": .*"_s));
        };
        QVERIFY(at(u"DatabaseBackupInterval"_s) < at(u"ID"_s));
        QVERIFY(at(u"ID"_s) < at(u"LastDatabaseBackup"_s));
    }

    void sheetSavedAsTextReplacesTheFile()
    {
        const QString target = out(u"VLM.Configuration.txt"_s);
        // Long filler: if the save left any of it behind the new text, the byte comparison below
        // would fail.
        writeBytes(target, QByteArray(20000, 'x'));
        SystemDialogs::queueFileAnswer(target);
        QVERIFY(MyIdentity::ConfigSaveAsText(nullptr));
        QCOMPARE(bytesOf(target), MyIdentity::ConfigSheetText().toUtf8());
        QCOMPARE(rememberedFolder(), QDir::toNativeSeparators(m_out->path()));

        // An empty file name stands for a cancelled dialog, which the tool reports as false.
        SystemDialogs::queueFileAnswer(QString());
        QVERIFY(!MyIdentity::ConfigSaveAsText(nullptr));
    }

    void exportCopiesTheStoredDatabase()
    {
        // Changed in memory without ConfigSave. The exported copy must therefore still hold 30,
        // not 77, which shows that the file is copied and not the current settings.
        Config::set(ConfigKey::LogPeriod, 77);
        const QString target = out(u"VLM.AppSettings.db"_s);
        writeBytes(target, QByteArray(50000, 'x'));
        SystemDialogs::queueFileAnswer(target);
        QVERIFY(MyIdentity::ConfigExport(nullptr));
        QCOMPARE(bytesOf(target), bytesOf(MyIdentity::settingsFile()));
        QCOMPARE(readRows(target, QByteArray(kBuiltInDatabaseKey),
                          u"SELECT Value FROM Configuration WHERE Label = 'LogPeriod'"_s),
                 QList<QStringList>({{u"30"_s}}));
        QCOMPARE(rememberedFolder(), QDir::toNativeSeparators(m_out->path()));
        // No temporary copy is left behind.
        QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({u"VLM.AppSettings.db"_s}));

        SystemDialogs::queueFileAnswer(QString());
        QVERIFY(!MyIdentity::ConfigExport(nullptr));
    }

    void exportFailuresKeepEverything_data()
    {
        QTest::addColumn<bool>("ontoSettings");
        QTest::newRow("onto the settings database itself") << true;
        QTest::newRow("into a missing folder") << false;
    }

    // Both rows expect the same outcome: the export returns false, logs a message under its own
    // name, and leaves the settings file and the remembered folder as they were.
    void exportFailuresKeepEverything()
    {
        QFETCH(bool, ontoSettings);
        const QByteArray settings = bytesOf(MyIdentity::settingsFile());
        const QString folderBefore = rememberedFolder();
        const QString target =
            ontoSettings ? MyIdentity::settingsFile() : out(u"missing/VLM.AppSettings.db"_s);
        SystemDialogs::queueFileAnswer(target);
        QVERIFY(!MyIdentity::ConfigExport(nullptr));
        QCOMPARE(bytesOf(MyIdentity::settingsFile()), settings);
        QVERIFY(messages().last().startsWith(u"MyIdentity.ConfigExport: "_s));
        QCOMPARE(rememberedFolder(), folderBefore);
        QVERIFY(MyIdentity::ConfigIsAuthentic(MyIdentity::settingsFile()));
    }

    // The imported rows lie over the settings in memory: what the file lacks keeps its value.
    void importLoadsAnAuthenticFile()
    {
        // The unusual file name shows that acceptance does not depend on the name or extension.
        const QString source = out(u"exported.bin"_s);
        makeSettingsFile(source, QByteArray(kBuiltInDatabaseKey),
                         {{u"ID"_s, u"Velmoran"_s},
                          {u"LogPeriod"_s, u"99"_s},
                          {u"SMTPGatewayServerAddress"_s, u"mail.example"_s}});
        // The source file has no row for the port, so 2525 has to survive the import, while
        // LogPeriod goes from 30 to 99.
        Config::set(ConfigKey::SMTPGatewayPort, u"2525"_s);
        const QString folderBefore = rememberedFolder();
        SystemDialogs::queueFileAnswer(source);
        QVERIFY(MyIdentity::ConfigImport(nullptr));
        QCOMPARE(Config::readText(ConfigKey::LogPeriod), u"99"_s);
        QCOMPARE(Config::readText(ConfigKey::SMTPGatewayServerAddress), u"mail.example"_s);
        QCOMPARE(Config::readText(ConfigKey::SMTPGatewayPort), u"2525"_s);
        // The settings file becomes a byte copy of the source. The port 2525 is thus kept in
        // memory but is not in the stored file.
        QCOMPARE(bytesOf(MyIdentity::settingsFile()), bytesOf(source));
        // Unlike an export, an import does not change the remembered folder.
        QCOMPARE(rememberedFolder(), folderBefore);
        // The filter matches ".db" anywhere in a name, so a leftover such as "AppSettings.db.tmp"
        // would be caught as well.
        QCOMPARE(QDir(m_workspace->file(u"System"_s))
                     .entryList(QDir::Files | QDir::Hidden)
                     .filter(u".db"_s),
                 QStringList({u"AppSettings.db"_s}));
    }

    void importRefusesForeignFiles_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QList<QStringList>>("rows");
        const QByteArray builtIn(kBuiltInDatabaseKey);
        // The empty key tells the test to write plain text instead of building a database; rows is
        // then unused.
        QTest::newRow("not a database") << QByteArray() << QList<QStringList>();
        QTest::newRow("another key")
            << QByteArrayLiteral("another key") << QList<QStringList>{{u"ID"_s, u"Velmoran"_s}};
        // The last two rows open with the right key, so the ID row decides. "Velmoran Pro" begins
        // with the accepted value, so a mere prefix comparison would let it through.
        QTest::newRow("no ID row") << builtIn << QList<QStringList>{{u"LogPeriod"_s, u"5"_s}};
        QTest::newRow("another product")
            << builtIn << QList<QStringList>{{u"ID"_s, u"Velmoran Pro"_s}};
    }

    void importRefusesForeignFiles()
    {
        QFETCH(QByteArray, key);
        QFETCH(QList<QStringList>, rows);
        const QString source = out(u"VLM.AppSettings.db"_s);
        if (key.isEmpty())
            writeBytes(source, QByteArrayLiteral("Label;Value\nID;Velmoran\n"));
        else
            makeSettingsFile(source, key, rows);
        const QByteArray settings = bytesOf(MyIdentity::settingsFile());
        const QVariantMap inMemory = m_app->ConfigDetails;

        QWidget preferences;
        QStringList shown;
        QWidget* parent = nullptr;
        // Registered before the import, because the dialogue appears during that call and the
        // handler has to answer it. If none appears, shown stays empty and the comparison below
        // fails.
        whenShown(u"WGenericOneButtonDialogue"_s, [&](QWidget* window) {
            shown = {labelText(window, u"LHeadline"_s), labelText(window, u"LMessage"_s),
                     buttonText(window, u"BBAction"_s)};
            parent = window->parentWidget();
            click(window, u"BBAction"_s);
        });
        SystemDialogs::queueFileAnswer(source);
        QVERIFY(!MyIdentity::ConfigImport(&preferences));
        QCOMPARE(shown, QStringList({u"Authenticity check failed !"_s,

                                     u"Cannot import the \"app settings\" database, because it "
                                     "appears being broken or invalid."_s,
                                     u"Okay"_s}));
        QCOMPARE(parent, &preferences);
        QCOMPARE(bytesOf(MyIdentity::settingsFile()), settings);
        // A refused import must touch neither side: the file keeps its bytes and the settings in
        // memory stay equal to the copy taken before.
        QCOMPARE(m_app->ConfigDetails, inMemory);
    }

    void importWithoutAFileAsksNothing()
    {
        // Covers a cancelled dialog and a chosen file that does not exist. Both return false
        // without a message; should one appear, the handler closes it and the flag fails the test.
        bool asked = false;
        whenShown(u"WGenericOneButtonDialogue"_s, [&asked](QWidget* window) {
            asked = true;
            window->close();
        });
        SystemDialogs::queueFileAnswer(QString());
        QVERIFY(!MyIdentity::ConfigImport(nullptr));
        SystemDialogs::queueFileAnswer(out(u"gone.db"_s));
        QVERIFY(!MyIdentity::ConfigImport(nullptr));
        QVERIFY(!asked);
    }

    void printedSheetRunsOverPages()
    {
        const QString pdf = out(u"sheet.pdf"_s);
        // Stands in for the print dialog: it sends the output to a PDF file and returns true for
        // accepted. The path is captured by value, so the queued copy does not depend on the local
        // variable.
        const auto toPdf = [pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        SystemDialogs::queuePrintAnswer(toPdf);
        QVERIFY(MyIdentity::ConfigPrint(nullptr));
        QCOMPARE(pdfPages(pdf), 1);

        // Adds Extra000 to Extra099, a hundred more lines, to push the sheet past one page. They
        // have to be saved first, since the sheet shows stored settings.
        for (int i = 0; i < 100; ++i)
            Config::set(u"Extra%1"_s.arg(i, 3, 10, QLatin1Char('0')), u"value"_s);
        QVERIFY(MyIdentity::ConfigSave(true));
        SystemDialogs::queuePrintAnswer(toPdf);
        QVERIFY(MyIdentity::ConfigPrint(nullptr));
        QVERIFY(pdfPages(pdf) > 1);

        // Cancelled: nothing printed, and still true.
        QFile::remove(pdf);
        SystemDialogs::queuePrintAnswer([](QPrinter&) { return false; });
        QVERIFY(MyIdentity::ConfigPrint(nullptr));
        QVERIFY(!QFileInfo::exists(pdf));
    }
};

// The class with Q_OBJECT is declared in this source file, so the moc output must be included
// after it.
QTEST_MAIN(Test_configtools)
#include "tst_configtools.moc"
