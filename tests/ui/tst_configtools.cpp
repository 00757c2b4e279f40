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

using namespace WindowProbe;

namespace {

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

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
    QVERIFY2(db.create(), qPrintable(db.errorText()));
    QVERIFY(db.execute(
        QStringLiteral("CREATE TABLE Configuration (Label VARCHAR PRIMARY KEY, Value VARCHAR)")));
    for (const QStringList& row : rows)
        QVERIFY(db.execute(QStringLiteral("INSERT INTO Configuration (Label, Value) VALUES (?, ?)"),
                           row));
}

int pdfPages(const QString& file)
{
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    return static_cast<int>(QString::fromLatin1(bytesOf(file)).count(page));
}

} // namespace

class TestConfigTools : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestWorkspace> m_workspace;
    std::unique_ptr<AppState> m_app;
    std::unique_ptr<QTemporaryDir> m_out;

    QString out(const QString& name) const { return QDir(m_out->path()).filePath(name); }
    QString rememberedFolder() const
    {
        return m_app->DataExchange.value(ExchangeKey::LastNativePath).toString();
    }
    QStringList messages() const { return m_workspace->logMessages(); }

private slots:
    void init()
    {
        ModalSeam::clear();
        SystemDialogs::clearSeams();
        m_workspace = std::make_unique<TestWorkspace>();
        m_workspace->makeFolders();
        m_app = std::make_unique<AppState>();
        m_app->ConfigDetails = buildConfiguration();
        QVERIFY(MyIdentity::DatabaseCreate());
        QVERIFY(MyIdentity::ConfigLoad());
        m_out = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        m_out.reset();
        m_app.reset();
        m_workspace.reset();
    }

    // What is stored, in key order, passwords in clear; nothing that is only in memory.
    void sheetShowsTheStoredSettings()
    {
        Config::set(ConfigKey::SMTPGatewayPassword, QStringLiteral("p@ss wörd"));
        Config::set(ConfigKey::LastDatabaseBackup, QStringLiteral("2024-01-02 03:04:05"));
        QVERIFY(MyIdentity::ConfigSave(true));
        Config::set(ConfigKey::SMTPGatewayServerAddress, QStringLiteral("unsaved.example"));

        const QString sheet = MyIdentity::ConfigSheetText();
        QVERIFY(sheet.endsWith(QLatin1Char('\n')));
        QStringList lines = sheet.split(QLatin1Char('\n'));
        lines.removeLast();
        QCOMPARE(lines.mid(0, 3),
                 QStringList({QStringLiteral("Velmoran | VLM1983"),
                              QStringLiteral("Overview about the current configuration..."),
                              QString()}));
        QStringList stored;
        for (const QStringList& row :
             readRows(MyIdentity::settingsFile(), QByteArray(kBuiltInDatabaseKey),
                      QStringLiteral("SELECT Label, Value FROM Configuration")))
            stored.append(row.at(0) + QStringLiteral(": ") + row.at(1));
        stored.sort();
        QCOMPARE(lines.mid(3), stored);
        QVERIFY(lines.contains(QStringLiteral("SMTPGatewayPassword: p@ss wörd")));
        QVERIFY(!sheet.contains(QStringLiteral("unsaved.example")));
        const auto at = [&lines](const QString& key) {
            return lines.indexOf(QRegularExpression(key + QStringLiteral(": .*")));
        };
        QVERIFY(at(QStringLiteral("DatabaseBackupInterval")) < at(QStringLiteral("ID")));
        QVERIFY(at(QStringLiteral("ID")) < at(QStringLiteral("LastDatabaseBackup")));
    }

    void sheetSavedAsTextReplacesTheFile()
    {
        const QString target = out(QStringLiteral("VLM.Configuration.txt"));
        writeBytes(target, QByteArray(20000, 'x'));
        SystemDialogs::queueFileAnswer(target);
        QVERIFY(MyIdentity::ConfigSaveAsText(nullptr));
        QCOMPARE(bytesOf(target), MyIdentity::ConfigSheetText().toUtf8());
        QCOMPARE(rememberedFolder(), QDir::toNativeSeparators(m_out->path()));

        SystemDialogs::queueFileAnswer(QString());
        QVERIFY(!MyIdentity::ConfigSaveAsText(nullptr));
    }

    void exportCopiesTheStoredDatabase()
    {
        Config::set(ConfigKey::LogPeriod, 77);
        const QString target = out(QStringLiteral("VLM.AppSettings.db"));
        writeBytes(target, QByteArray(50000, 'x'));
        SystemDialogs::queueFileAnswer(target);
        QVERIFY(MyIdentity::ConfigExport(nullptr));
        QCOMPARE(bytesOf(target), bytesOf(MyIdentity::settingsFile()));
        QCOMPARE(
            readRows(target, QByteArray(kBuiltInDatabaseKey),
                     QStringLiteral("SELECT Value FROM Configuration WHERE Label = 'LogPeriod'")),
            QList<QStringList>({{QStringLiteral("30")}}));
        QCOMPARE(rememberedFolder(), QDir::toNativeSeparators(m_out->path()));
        // No temporary copy is left behind.
        QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("VLM.AppSettings.db")}));

        SystemDialogs::queueFileAnswer(QString());
        QVERIFY(!MyIdentity::ConfigExport(nullptr));
    }

    void exportFailuresKeepEverything_data()
    {
        QTest::addColumn<bool>("ontoSettings");
        QTest::newRow("onto the settings database itself") << true;
        QTest::newRow("into a missing folder") << false;
    }

    void exportFailuresKeepEverything()
    {
        QFETCH(bool, ontoSettings);
        const QByteArray settings = bytesOf(MyIdentity::settingsFile());
        const QString folderBefore = rememberedFolder();
        const QString target = ontoSettings ? MyIdentity::settingsFile()
                                            : out(QStringLiteral("missing/VLM.AppSettings.db"));
        SystemDialogs::queueFileAnswer(target);
        QVERIFY(!MyIdentity::ConfigExport(nullptr));
        QCOMPARE(bytesOf(MyIdentity::settingsFile()), settings);
        QVERIFY(messages().last().startsWith(QStringLiteral("MyIdentity.ConfigExport: ")));
        QCOMPARE(rememberedFolder(), folderBefore);
        QVERIFY(MyIdentity::ConfigIsAuthentic(MyIdentity::settingsFile()));
    }

    // The imported rows lie over the settings in memory: what the file lacks keeps its value.
    void importLoadsAnAuthenticFile()
    {
        const QString source = out(QStringLiteral("exported.bin"));
        makeSettingsFile(
            source, QByteArray(kBuiltInDatabaseKey),
            {{QStringLiteral("ID"), QStringLiteral("Velmoran")},
             {QStringLiteral("LogPeriod"), QStringLiteral("99")},
             {QStringLiteral("SMTPGatewayServerAddress"), QStringLiteral("mail.example")}});
        Config::set(ConfigKey::SMTPGatewayPort, QStringLiteral("2525"));
        const QString folderBefore = rememberedFolder();
        SystemDialogs::queueFileAnswer(source);
        QVERIFY(MyIdentity::ConfigImport(nullptr));
        QCOMPARE(Config::readText(ConfigKey::LogPeriod), QStringLiteral("99"));
        QCOMPARE(Config::readText(ConfigKey::SMTPGatewayServerAddress),
                 QStringLiteral("mail.example"));
        QCOMPARE(Config::readText(ConfigKey::SMTPGatewayPort), QStringLiteral("2525"));
        QCOMPARE(bytesOf(MyIdentity::settingsFile()), bytesOf(source));
        QCOMPARE(rememberedFolder(), folderBefore);
        QCOMPARE(QDir(m_workspace->file(QStringLiteral("System")))
                     .entryList(QDir::Files | QDir::Hidden)
                     .filter(QStringLiteral(".db")),
                 QStringList({QStringLiteral("AppSettings.db")}));
    }

    void importRefusesForeignFiles_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QList<QStringList>>("rows");
        const QByteArray builtIn(kBuiltInDatabaseKey);
        QTest::newRow("not a database") << QByteArray() << QList<QStringList>();
        QTest::newRow("another key")
            << QByteArrayLiteral("another key")
            << QList<QStringList>{{QStringLiteral("ID"), QStringLiteral("Velmoran")}};
        QTest::newRow("no ID row")
            << builtIn << QList<QStringList>{{QStringLiteral("LogPeriod"), QStringLiteral("5")}};
        QTest::newRow("another product")
            << builtIn
            << QList<QStringList>{{QStringLiteral("ID"), QStringLiteral("Velmoran Pro")}};
    }

    void importRefusesForeignFiles()
    {
        QFETCH(QByteArray, key);
        QFETCH(QList<QStringList>, rows);
        const QString source = out(QStringLiteral("VLM.AppSettings.db"));
        if (key.isEmpty())
            writeBytes(source, QByteArrayLiteral("Label;Value\nID;Velmoran\n"));
        else
            makeSettingsFile(source, key, rows);
        const QByteArray settings = bytesOf(MyIdentity::settingsFile());
        const QVariantMap inMemory = m_app->ConfigDetails;

        QWidget preferences;
        QStringList shown;
        QWidget* parent = nullptr;
        whenShown(QStringLiteral("WGenericOneButtonDialogue"), [&](QWidget* window) {
            shown = {labelText(window, QStringLiteral("LHeadline")),
                     labelText(window, QStringLiteral("LMessage")),
                     buttonText(window, QStringLiteral("BBAction"))};
            parent = window->parentWidget();
            click(window, QStringLiteral("BBAction"));
        });
        SystemDialogs::queueFileAnswer(source);
        QVERIFY(!MyIdentity::ConfigImport(&preferences));
        QCOMPARE(shown, QStringList({QStringLiteral("Authenticity check failed !"),
                                     QStringLiteral(
                                         "Cannot import the \"app settings\" database, because it "
                                         "appears being broken or invalid."),
                                     QStringLiteral("Okay")}));
        QCOMPARE(parent, &preferences);
        QCOMPARE(bytesOf(MyIdentity::settingsFile()), settings);
        QCOMPARE(m_app->ConfigDetails, inMemory);
    }

    void importWithoutAFileAsksNothing()
    {
        bool asked = false;
        whenShown(QStringLiteral("WGenericOneButtonDialogue"), [&asked](QWidget* window) {
            asked = true;
            window->close();
        });
        SystemDialogs::queueFileAnswer(QString());
        QVERIFY(!MyIdentity::ConfigImport(nullptr));
        SystemDialogs::queueFileAnswer(out(QStringLiteral("gone.db")));
        QVERIFY(!MyIdentity::ConfigImport(nullptr));
        QVERIFY(!asked);
    }

    void printedSheetRunsOverPages()
    {
        const QString pdf = out(QStringLiteral("sheet.pdf"));
        const auto toPdf = [pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        SystemDialogs::queuePrintAnswer(toPdf);
        QVERIFY(MyIdentity::ConfigPrint(nullptr));
        QCOMPARE(pdfPages(pdf), 1);

        for (int i = 0; i < 100; ++i)
            Config::set(QStringLiteral("Extra%1").arg(i, 3, 10, QLatin1Char('0')),
                        QStringLiteral("value"));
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

QTEST_MAIN(TestConfigTools)
#include "tst_configtools.moc"
