#include "core/AppState.h"
#include "platform/BuiltInKey.h"
#include "platform/Clock.h"
#include "platform/MakerSite.h"
#include "platform/NetworkState.h"
#include "platform/SqlDate.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/UpdateSearch.h"
#include "support/LoopbackServer.h"
#include "support/TestCertificates.h"
#include "support/TestWorkspace.h"
#include "support/TlsLoopbackServer.h"
#include "support/TlsRecordPeer.h"

#include <QTcpServer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kStarted = u"2025-03-04 05:06:07"_s;
const QString kFirstLine = u"Searching for new software releases."_s;
const QString kInstalled =
    u"MyIdentity.UpdatesCheck: The latest software release is already installed."_s;
const QString kNoInformation = u"My server is currently not providing any update information."_s;

QByteArray page(int status, const QByteArray& body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: text/html\r\n" +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

QString storedSearchDate()
{
    const auto rows = readRows(MyIdentity::settingsFile(), QByteArray(kBuiltInDatabaseKey),
                               u"SELECT Value FROM Configuration WHERE Label = "
                               "'LastUpdateSearchDate'"_s);
    return rows.isEmpty() ? QString() : rows.first().value(0);
}

} // namespace

class Test_updatesearch : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorkspace> m_workspace;
    std::unique_ptr<AppState> m_app;

    void verifyAlwaysPresent(const QVariantMap& result)
    {
        QCOMPARE(result.value(u"SoftwarePackage"_s).toString(), u"VLM_SoftwarePackage_AppIB"_s);
        QCOMPARE(result.value(u"CurrentSoftwareRelease"_s).toString(), u"VLM1983"_s);
        QCOMPARE(result.value(u"CurrentSoftwareTitleShort"_s).toString(), u"VLM"_s);
        QCOMPARE(result.value(u"CurrentSoftwareReleaseNumber"_s).toString(), u"1983"_s);
        // The search writes its date and nothing else.
        QCOMPARE(m_workspace->logMessages().value(0), kFirstLine);
        QCOMPARE(storedSearchDate(), kStarted);
        QCOMPARE(m_app->ConfigDetails.value(ConfigKey::LastUpdateSearchDate).toString(), kStarted);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(TestCertificates::trustInProcess(),
                 qPrintable(TestCertificates::instance().errorString()));
    }

    void init()
    {
        m_workspace = std::make_unique<TestWorkspace>();
        m_workspace->makeFolders();
        m_app = std::make_unique<AppState>();
        m_app->ConfigDetails = buildConfiguration();
        Clock::setFixedNow(
            QDateTime::fromString(u"2024-01-01 00:00:00"_s, u"yyyy-MM-dd HH:mm:ss"_s));
        QVERIFY(MyIdentity::DatabaseCreate());
        QVERIFY(MyIdentity::ConfigLoad());
        Clock::setFixedNow(QDateTime::fromString(kStarted, u"yyyy-MM-dd HH:mm:ss"_s));
        NetworkState::setLinkOverride(true);
        // Nothing before this line counts.
        QFile::remove(m_workspace->file(u"System/AppLog.dat"_s));
    }

    void cleanup()
    {
        NetworkState::setLinkOverride(std::nullopt);
        MakerSite::setAddress(QString());
        UpdateSearch::setTimeLimit(0);
        m_app.reset();
        m_workspace.reset();
        Clock::useSystemClock();
    }

    void page_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("first code counts") << 200 << QByteArray("<p>VLM2001</p> VLM2100")
                                           << u"Success"_s << true << u"VLM2001"_s << kFirstLine;
        QTest::newRow("same release")
            << 200 << QByteArray("VLM1983") << u"Success"_s << false << u"VLM1983"_s << kInstalled;
        QTest::newRow("older") << 200 << QByteArray("VLM1982") << u"Success"_s << false
                               << u"VLM1982"_s << kInstalled;
        QTest::newRow("more digits is newer")
            << 200 << QByteArray("VLM10000") << u"Success"_s << true << u"VLM10000"_s << kFirstLine;
        QTest::newRow("longer code")
            << 200 << QByteArray("VLM19834") << u"Success"_s << true << u"VLM19834"_s << kFirstLine;
        QTest::newRow("three digits")
            << 200 << QByteArray("VLM198") << u"Contents"_s << false << QString() << kNoInformation;
        QTest::newRow("error page") << 404 << QByteArray("<h1>Not Found</h1>") << u"Contents"_s
                                    << false << QString() << kNoInformation;
    }

    void page()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(bool, available);
        QFETCH(QString, latest);
        QFETCH(QString, lastLine);
        TlsLoopbackServer server(TestCertificates::instance().localhostFile(),
                                 TlsLoopbackServer::replyOnRequest(::page(status, body)));
        server.setProtocol(QSsl::TlsV1_2);
        QVERIFY(server.start());
        MakerSite::setAddress(u"https://127.0.0.1:"_s + QString::number(server.port()));

        const QVariantMap result = MyIdentity::UpdatesCheck();
        QCOMPARE(result.value(u"Error"_s).toString(), error);
        QCOMPARE(result.value(u"UpdateAvailable"_s).toBool(), available);
        QCOMPARE(result.value(u"LatestSoftwareRelease"_s).toString(), latest);
        QCOMPARE(result.contains(u"LatestSoftwareRelease"_s), !latest.isEmpty());
        QCOMPARE(result.value(u"DownloadFile"_s).toString(),
                 available ? u"VLM_SoftwarePackage_AppIB.zip"_s : QString());
        QCOMPARE(m_workspace->logMessages().last(), lastLine);
        QVERIFY(server.received().startsWith("GET /"));
        verifyAlwaysPresent(result);
    }

    void pageEndings_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("lastLine");
        const QByteArray unannounced = "HTTP/1.0 200 OK\r\n\r\n<p>VLM2001</p>";
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        QTest::newRow("no length, closed with TLS's closing alert")
            << unannounced << u"alert"_s << u"Success"_s << QString() << kFirstLine;
        // Many servers end TLS with the TCP close alone, between two records.
        QTest::newRow("no length, closed without TLS's closing alert")
            << unannounced << u"tcp close"_s << u"Success"_s << QString() << kFirstLine;
        // The code is read from the page the server sent, across the chunks that carry it.
        QTest::newRow("code split by a chunk boundary")
            << chunked + "5\r\n<p>VL\r\n9\r\nM2001</p>\r\n0\r\n\r\n"
            << u"open"_s << u"Success"_s << QString() << kFirstLine;
        QTest::newRow("interim answers before the page")
            << "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\n\r\n" + unannounced
            << u"alert"_s << u"Success"_s << QString() << kFirstLine;
        // A page cut short, or one that cannot be read, is a failure of the request, and the
        // log says what happened before the code.
        QTest::newRow("chunks without the last, closed without TLS's closing alert")
            << chunked + "e\r\n<p>VLM2001</p>\r\n"
            << u"tcp close"_s << u"Network"_s
            << u"The update server's answer was cut short (Connection closed before the end of "
               "the chunked body, error code 102)."_s
            << u"Network socket error... 102"_s;
        QTest::newRow("no length, closed inside a TLS record")
            << unannounced << u"inside a record"_s << u"Network"_s
            << u"The update server's answer was cut short (Connection closed inside a TLS "
               "record; the body had no announced length, error code 102)."_s
            << u"Network socket error... 102"_s;
        QTest::newRow("chunk size not a number")
            << chunked + "zz\r\n<p>VLM2001</p>\r\n0\r\n\r\n"
            << u"alert"_s << u"Network"_s
            << u"The update server's answer could not be read (Invalid chunk size)."_s
            << u"Network socket error... 111"_s;
    }

    // A page ends as HTTP says it ends, and the search reads the page the server sent.
    void pageEndings()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, ending);
        QFETCH(QString, error);
        QFETCH(QString, cause);
        QFETCH(QString, lastLine);
        TlsLoopbackServer server(TestCertificates::instance().localhostFile(),
                                 TlsLoopbackServer::onRequest([page, ending](QSslSocket* client) {
                                     client->write(page);
                                     if (ending == u"alert"_s)
                                         client->disconnectFromHost();
                                     else if (ending == u"tcp close"_s)
                                         TlsLoopbackServer::closeWithoutAlert(client);
                                 }));
        QVERIFY(server.start());
        // The head in a record, and the close in the middle of the body's record.
        TlsRecordPeer records({TlsRecordPeer::headThenBody(page, TlsRecordPeer::Cut::InsideBody)});
        QVERIFY(records.isListening());
        const quint16 port = ending == u"inside a record"_s ? records.port() : server.port();
        MakerSite::setAddress(u"https://127.0.0.1:"_s + QString::number(port));

        const QVariantMap result = MyIdentity::UpdatesCheck();
        QCOMPARE(result.value(u"Error"_s).toString(), error);
        const QStringList messages = m_workspace->logMessages();
        QCOMPARE(messages.last(), lastLine);
        if (!cause.isEmpty())
            QCOMPARE(messages.value(messages.size() - 2), u"MyIdentity.UpdatesCheck: "_s + cause);
        QCOMPARE(result.value(u"LatestSoftwareRelease"_s).toString(),
                 error == u"Success"_s ? u"VLM2001"_s : QString());
        verifyAlwaysPresent(result);
    }

    void noNetwork_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("line");
        QTest::newRow("closed port")
            << u"closed"_s << u"Network socket error... "_s + QString::number(103);
        QTest::newRow("silent server")
            << u"silent"_s
            << u"Network socket error... "_s + QString::number(UpdateSearch::TimedOut);
        QTest::newRow("link down") << u"down"_s << u"No network connection available."_s;
    }

    void noNetwork()
    {
        QFETCH(QString, peer);
        QFETCH(QString, line);
        TlsLoopbackServer silent(TestCertificates::instance().localhostFile(), [](QSslSocket*) {});
        QVERIFY(silent.start());
        quint16 port = silent.port();
        if (peer == u"closed"_s) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        } else if (peer == u"silent"_s) {
            UpdateSearch::setTimeLimit(300);
        } else {
            NetworkState::setLinkOverride(false);
        }
        MakerSite::setAddress(u"https://127.0.0.1:"_s + QString::number(port));

        const QVariantMap result = MyIdentity::UpdatesCheck();
        QCOMPARE(result.value(u"Error"_s).toString(), u"Network"_s);
        QCOMPARE(result.value(u"UpdateAvailable"_s).toBool(), false);
        QVERIFY(!result.contains(u"LatestSoftwareRelease"_s));
        QCOMPARE(m_workspace->logMessages().last(), line);
        verifyAlwaysPresent(result);
    }

    // Pages that flood, send garbage or one endless head line: the search reads at most
    // UpdateSearch::PageBytes of a page and judges those, well before its time limit.
    void hostilePages_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("filler");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("lastLine");
        const QByteArray ok = "HTTP/1.0 200 OK\r\n\r\n";
        // A TLS socket takes all it is given at once: the floods here are long, not endless.
        QTest::newRow("long page that does not end")
            << ok << qint64(4 * 1024 * 1024) << QByteArray() << u"Contents"_s << kNoInformation;
        QTest::newRow("code after 200 KiB")
            << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: ") +
                   QByteArray::number(200 * 1024 + 9) + "\r\n\r\n"
            << qint64(200 * 1024) << QByteArray(" VLM2001 ") << u"Success"_s << kFirstLine;
        QTest::newRow("code past what is read")
            << ok << qint64(300 * 1024) << QByteArray(" VLM2001 ") << u"Contents"_s
            << kNoInformation;
        QTest::newRow("garbage") << QByteArray("\x01\x02 not http\r\n\r\n") << qint64(0)
                                 << QByteArray() << u"Network"_s
                                 << u"Network socket error... 111"_s;
        QTest::newRow("endless head line")
            << QByteArray("HTTP/1.0 200 OK\r\nX-Long: ") << qint64(1024 * 1024) << QByteArray()
            << u"Network"_s << u"Network socket error... 111"_s;
    }

    void hostilePages()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, filler);
        QFETCH(QByteArray, tail);
        QFETCH(QString, error);
        QFETCH(QString, lastLine);
        TlsLoopbackServer server(TestCertificates::instance().localhostFile(),
                                 [head, filler, tail](QSslSocket* client) {
                                     LoopbackServer::streamOnRequest(head, filler, tail)(client);
                                 });
        QVERIFY(server.start());
        MakerSite::setAddress(u"https://127.0.0.1:"_s + QString::number(server.port()));
        // A flood read to its end would run into this limit instead.
        UpdateSearch::setTimeLimit(10000);
        const QVariantMap result = MyIdentity::UpdatesCheck();
        QCOMPARE(result.value(u"Error"_s).toString(), error);
        QCOMPARE(m_workspace->logMessages().last(), lastLine);
    }

    void newer_data()
    {
        QTest::addColumn<QString>("found");
        QTest::addColumn<bool>("newer");
        QTest::newRow("equal") << u"VLM1983"_s << false;
        QTest::newRow("ten thousand") << u"VLM10000"_s << true;
        QTest::newRow("leading zero") << u"VLM01984"_s << true;
        QTest::newRow("huge") << u"VLM123456789012345678901234567890"_s << true;
        QTest::newRow("older") << u"VLM0999"_s << false;
    }

    void newer()
    {
        QFETCH(QString, found);
        QFETCH(bool, newer);
        QCOMPARE(UpdateSearch::isNewer(found, u"VLM1983"_s), newer);
    }
};

QTEST_GUILESS_MAIN(Test_updatesearch)

#include "tst_updatesearch.moc"
