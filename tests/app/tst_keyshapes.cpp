#include "app/App.h"
#include "core/QuitRequest.h"
#include "platform/BuiltInKey.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "settings/ConfigKeys.h"
#include "store/WorkspaceDatabases.h"
#include "support/TestShard.h"
#include "support/TestWorkspace.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/main/WMain.h"
#include "ui/security/WGetPassword.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>

#include <sqlcipher/sqlite3.h>

#include <array>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QStringList kDatabases = {u"Resources.db"_s, u"ResourcesStats.db"_s, u"Security.db"_s};
const QByteArray kBuiltIn(kBuiltInDatabaseKey);
const QByteArray kPassword = "s3cret pass";
const QByteArray kOlder = "older pass";

// What a workspace file is in a shape: written under a key (put back from a generation made
// before the password, or under an older one), its first page (the salt with it) zeroed or
// overwritten at random as a disk fault leaves it, missing, or under the workspace's key and held
// by another connection past the engine's time-out.
enum Under { BuiltIn, Password, Older, Zeroed, Random, Missing, Busy, kUnderCount };
const std::array<const char*, kUnderCount> kUnderNames = {"built-in", "password", "older", "zeroed",
                                                          "random",   "missing",  "busy"};

// The key a file in that state opens with; empty for none.
QByteArray keyOf(int under, bool password)
{
    switch (under) {
    case BuiltIn:
        return kBuiltIn;
    case Password:
        return kPassword;
    case Older:
        return kOlder;
    case Busy:
        return password ? kPassword : kBuiltIn;
    default:
        return {};
    }
}

bool opensWith(int under, bool password, const QByteArray& key)
{
    return keyOf(under, password) == key;
}

// A file there, with its salt, that the key does not open: the files cannot tell it from one
// under another key.
bool refutes(int under, bool password, const QByteArray& key)
{
    return under != Missing && under != Zeroed && !opensWith(under, password, key);
}

// Where the files cannot tell: Security.db does not open with the key, one data file does and
// the other does not. A workspace with one file put back from a generation under another key
// reads so (the built-in key at the start, an older password typed), and so does one whose
// Security.db lost its first page while a file was put back: the key is refused in both.
bool filesDisagree(const std::array<int, 3>& shape, bool password, const QByteArray& key)
{
    const auto [resources, statistics, security] = shape;
    return refutes(security, password, key) &&
           ((opensWith(resources, password, key) && refutes(statistics, password, key)) ||
            (opensWith(statistics, password, key) && refutes(resources, password, key)));
}

QString shapeKey(bool password, const std::array<int, 3>& shape)
{
    return QString::fromLatin1(password ? "pw" : "nopw") + u' ' +
           QString::fromLatin1(kUnderNames.at(shape.at(0))) + u' ' +
           QString::fromLatin1(kUnderNames.at(shape.at(1))) + u' ' +
           QString::fromLatin1(kUnderNames.at(shape.at(2)));
}

} // namespace

// Every shape of the three workspace files, with and without a password, each file under the
// workspace's key, the built-in key, the password, an older password, its first page zeroed or
// random, missing, or busy, started as the program starts; the sign-in, where asked, answered
// with the workspace's own answer (its password; without one the user tries a guess, then
// quits). For each:
// - the user gets in wherever a646c5e let them in, unless the files cannot tell (above: then the
//   sign-in says which file the password, or no password, opens, and where the backups are), and
//   wherever Security.db is damaged for certain while another file opens with the workspace's
//   key;
// - no password is asked where Security.db opens with the built-in key, or is damaged for
//   certain while another file opens with it;
// - a busy file is never called wrong or damaged, nor sent to its backups;
// - nothing without a sign of damage is marked.
class Test_keyshapes : public QObject
{
    Q_OBJECT

private:
    // The files as each key writes them, made once: a shape copies them.
    QHash<QString, QByteArray> m_made;
    // Whether a646c5e let the user in, by shape.
    QHash<QString, bool> m_earlier;
    QFile m_record;

    static void shapes(int security, bool password)
    {
        QTest::addColumn<bool>("password");
        QTest::addColumn<int>("resources");
        QTest::addColumn<int>("statistics");
        for (int resources = 0; resources < kUnderCount; ++resources)
            for (int statistics = 0; statistics < kUnderCount; ++statistics)
                QTest::addRow("%s",
                              qPrintable(shapeKey(password, {resources, statistics, security})))
                    << password << resources << statistics;
    }

    void writeShape(const std::array<int, 3>& shape, bool password)
    {
        const QByteArray workspaceKey = password ? kPassword : kBuiltIn;
        for (int i = 0; i < 3; ++i) {
            const int under = shape.at(i);
            if (under == Missing)
                continue;
            const QByteArray key = keyOf(under, password);
            QByteArray bytes = m_made.value(
                kDatabases.at(i) + u'|' + QString::fromLatin1(key.isEmpty() ? workspaceKey : key));
            if (under == Zeroed)
                bytes.replace(0, 1024, QByteArray(1024, '\0'));
            if (under == Random) {
                QRandomGenerator random(quint32(1 + i));
                for (int b = 0; b < 1024; ++b)
                    bytes[b] = char(random.bounded(256));
            }
            QFile file(Paths::databaseFile(kDatabases.at(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        }
    }

    void startShape(int security)
    {
        QFETCH(bool, password);
        QFETCH(int, resources);
        QFETCH(int, statistics);
        const std::array<int, 3> shape = {resources, statistics, security};
        const QByteArray workspaceKey = password ? kPassword : kBuiltIn;
        TestWorkspace folder;
        folder.makeFolders();
        writeShape(shape, password);
        if (QTest::currentTestFailed())
            return;
        std::vector<std::unique_ptr<Database>> holders;
        for (int i = 0; i < 3; ++i) {
            if (shape.at(i) != Busy)
                continue;
            holders.push_back(
                std::make_unique<Database>(Paths::databaseFile(kDatabases.at(i)), workspaceKey));
            QVERIFY(holders.back()->connect() && holders.back()->execute(u"BEGIN EXCLUSIVE"_s));
        }

        bool asked = false;
        QStringList statuses;
        ModalSeam::clear();
        ModalSeam::queue<WGetPassword>([&](QWidget* prompt) {
            asked = true;
            // Without a password the user tries a guess, then quits.
            prompt->findChild<QLineEdit*>(u"TFPassword"_s)
                ->setText(password ? QString::fromUtf8(kPassword) : u"a guess"_s);
            prompt->findChild<QPushButton*>(u"BBAction1"_s)->click();
            if (!prompt->isVisible())
                return;
            statuses.append(prompt->findChild<QLabel*>(u"LStatus"_s)->text());
            prompt->findChild<QPushButton*>(u"BBAction2"_s)->click();
        });
        App* app = App::instance();
        app->Event_Open();
        const bool gotIn = !app->state().DataExchange.value(ExchangeKey::ForcedQuit).toBool() &&
                           WMain::Instance()->isVisible();
        const QStringList run = folder.logMessages();
        for (const auto& holder : holders) {
            holder->execute(u"ROLLBACK"_s);
            holder->close();
        }
        if (!QuitRequest::isQuitting())
            QuitRequest::request();
        QTRY_VERIFY(!folder.logMessages().isEmpty() &&
                    folder.logMessages().last() == QLatin1String("Goodbye."));
        QApplication::closeAllWindows();
        app->state().MyInstance.reset();
        for (Database* db :
             {&app->state().DBResources, &app->state().DBResourcesStats, &app->state().DBSecurity})
            db->close();
        app->state().DataExchange.clear();
        QStringList marked;
        for (const QString& name : kDatabases)
            if (QFile::exists(Paths::databaseFile(name) + u".damaged"_s))
                marked.append(name);

        const QString key = shapeKey(password, shape);
        if (m_record.isOpen()) {
            m_record.write(key.toUtf8() + (gotIn ? " in\n" : " out\n"));
            return;
        }
        QVERIFY2(m_earlier.contains(key), "no outcome of a646c5e for the shape");
        const QString seen = u"asked: "_s + (asked ? u"yes"_s : u"no"_s) + u"\nsign-in: "_s +
                             statuses.join(u" / "_s) + u"\nlog:\n"_s + run.join(u'\n');

        // Damaged for certain: no key can be tried on a salt of zeros.
        const bool damagedOpensWith =
            security == Zeroed && (opensWith(resources, password, workspaceKey) ||
                                   opensWith(statistics, password, workspaceKey));
        const bool cannotTell = filesDisagree(shape, password, kBuiltIn) ||
                                (password && filesDisagree(shape, password, kPassword));
        if (m_earlier.value(key) && !cannotTell)
            QVERIFY2(gotIn, qPrintable(u"a646c5e got in\n"_s + seen));
        if (damagedOpensWith)
            QVERIFY2(gotIn, qPrintable(u"another file opens with the key\n"_s + seen));
        if (!gotIn) {
            // Never a quit without the sign-in, and a refusal says why. Where the files cannot
            // tell, it says which file the password, or no password, opens, and where the
            // backups are.
            QVERIFY2(asked, qPrintable(seen));
            QVERIFY2(!statuses.isEmpty() && !statuses.last().isEmpty(), qPrintable(seen));
            if (password && filesDisagree(shape, password, kPassword))
                QVERIFY2(statuses.last().contains(u"alone: Security.db may also be damaged. "
                                                  "Its backups are in "_s),
                         qPrintable(seen));
            else if (filesDisagree(shape, password, kBuiltIn))
                QVERIFY2(statuses.last().contains(u"opens without a password: Security.db may "
                                                  "also be damaged. Its backups are in "_s),
                         qPrintable(seen));
        }

        const bool securityOpensWithBuiltIn = opensWith(security, password, kBuiltIn);
        const bool damagedOpensWithBuiltIn =
            security == Zeroed &&
            (opensWith(resources, password, kBuiltIn) || opensWith(statistics, password, kBuiltIn));
        if (securityOpensWithBuiltIn || damagedOpensWithBuiltIn)
            QVERIFY2(!asked, qPrintable(seen));

        for (int i = 0; i < 3; ++i) {
            const QString& name = kDatabases.at(i);
            if (shape.at(i) == Busy) {
                if (name == u"Security.db"_s)
                    for (const QString& status : std::as_const(statuses))
                        QVERIFY2(!status.contains(u"does not match"_s), qPrintable(seen));
                for (const QString& line : run.filter(name + u" cannot be used"_s))
                    QVERIFY2(line.contains(u"another program holds it"_s) &&
                                 !line.contains(u"malformed"_s) &&
                                 !line.contains(u"does not open"_s) && !line.contains(u"backups"_s),
                             qPrintable(seen));
            }
            if (shape.at(i) != Zeroed)
                QVERIFY2(!marked.contains(name), qPrintable(name + u" marked\n"_s + seen));
        }
    }

private slots:
    void initTestCase()
    {
        QTemporaryDir dir;
        for (const QByteArray& key : {kBuiltIn, kPassword, kOlder}) {
            for (const QString& name : kDatabases) {
                const QString path = dir.filePath(name);
                QFile::remove(path);
                QVERIFY(GlobalFunctions::CreateDatabase(name, path, key));
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                m_made.insert(name + u'|' + QString::fromLatin1(key), file.readAll());
            }
        }
        const QString record = qEnvironmentVariable("VLM_RECORD_SHAPES");
        if (!record.isEmpty()) {
            m_record.setFileName(record);
            QVERIFY(m_record.open(QIODevice::WriteOnly | QIODevice::Append));
            return;
        }
        QFile earlier(QStringLiteral(VLM_EARLIER_SHAPES));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        while (!earlier.atEnd()) {
            const QString line = QString::fromUtf8(earlier.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            const qsizetype last = line.lastIndexOf(u' ');
            m_earlier.insert(line.left(last), line.mid(last + 1) == u"in"_s);
        }
        QCOMPARE(m_earlier.size(), 2 * kUnderCount * kUnderCount * kUnderCount);
    }

    void securityBuiltInWithoutPassword_data() { shapes(BuiltIn, false); }
    void securityBuiltInWithoutPassword() { startShape(BuiltIn); }
    void securityBuiltInUnderPassword_data() { shapes(BuiltIn, true); }
    void securityBuiltInUnderPassword() { startShape(BuiltIn); }
    void securityPasswordWithoutPassword_data() { shapes(Password, false); }
    void securityPasswordWithoutPassword() { startShape(Password); }
    void securityPasswordUnderPassword_data() { shapes(Password, true); }
    void securityPasswordUnderPassword() { startShape(Password); }
    void securityOlderWithoutPassword_data() { shapes(Older, false); }
    void securityOlderWithoutPassword() { startShape(Older); }
    void securityOlderUnderPassword_data() { shapes(Older, true); }
    void securityOlderUnderPassword() { startShape(Older); }
    void securityZeroedWithoutPassword_data() { shapes(Zeroed, false); }
    void securityZeroedWithoutPassword() { startShape(Zeroed); }
    void securityZeroedUnderPassword_data() { shapes(Zeroed, true); }
    void securityZeroedUnderPassword() { startShape(Zeroed); }
    void securityRandomWithoutPassword_data() { shapes(Random, false); }
    void securityRandomWithoutPassword() { startShape(Random); }
    void securityRandomUnderPassword_data() { shapes(Random, true); }
    void securityRandomUnderPassword() { startShape(Random); }
    void securityMissingWithoutPassword_data() { shapes(Missing, false); }
    void securityMissingWithoutPassword() { startShape(Missing); }
    void securityMissingUnderPassword_data() { shapes(Missing, true); }
    void securityMissingUnderPassword() { startShape(Missing); }
    void securityBusyWithoutPassword_data() { shapes(Busy, false); }
    void securityBusyWithoutPassword() { startShape(Busy); }
    void securityBusyUnderPassword_data() { shapes(Busy, true); }
    void securityBusyUnderPassword() { startShape(Busy); }
};

int main(int argc, char* argv[])
{
    // The engine derives each file's key slowly by design, tens of milliseconds a file and key;
    // the files of this suite are made and read with two rounds of derivation, which changes no
    // answer and spares minutes. Set before the first connection, it holds for every one.
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "PRAGMA cipher_default_kdf_iter = 2", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    App app(argc, argv);
    app.setExitAction([] {});
    Test_keyshapes test;
    return QTest::qExec(&test, TestShard::arguments(test, argc, argv));
}

#include "tst_keyshapes.moc"
