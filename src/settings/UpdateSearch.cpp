/*
 * Fetches the product page, takes the first release code in it and reports through a result map
 * whether that code is newer than the built-in one. start() fills the map with defaults, then the
 * outcome comes from onPage(), once enough bytes or the whole page are there, or from fail() on an
 * error or a timeout. Both end in finish(), which emits the map. m_finished makes later events
 * harmless; start() does not reset it, so one object serves one search.
 */
#include "settings/UpdateSearch.h"

#include "platform/HttpsClient.h"
#include "platform/MakerSite.h"
#include "platform/TcpSocket.h"
#include "platform/TlsSocket.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/MyLog.h"
#include "settings/MyStaticBasisTools.h"
#include "texts/Texts.h"

#include <QRegularExpression>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int kStandardTimeLimitMs = 45000;
// Shared by all searches and read when start() arms the timer, so a change does not touch a search
// already running.
int g_timeLimitMs = kStandardTimeLimitMs;

const QString kTitleShort = u"VLM"_s;
const QString kRelease = u"VLM1983"_s;

QString digitsOf(const QString& code)
{
    // Takes the first run of four or more digits: "VLM1983" gives "1983", and a code without such
    // a run gives an empty string.
    static const QRegularExpression digits(u"\\d{4,}"_s);
    return digits.match(code).captured(0);
}

} // namespace

UpdateSearch::UpdateSearch(QObject* parent) : QObject(parent)
{
}

void UpdateSearch::setTimeLimit(int milliseconds)
{
    g_timeLimitMs = milliseconds > 0 ? milliseconds : kStandardTimeLimitMs;
}

bool UpdateSearch::isNewer(const QString& found, const QString& installed)
{
    QString a = digitsOf(found);
    QString b = digitsOf(installed);
    // Any length of number: without leading zeros, the longer run is the larger number.
    while (a.size() > 1 && a.startsWith(QLatin1Char('0')))
        a.remove(0, 1);
    while (b.size() > 1 && b.startsWith(QLatin1Char('0')))
        b.remove(0, 1);
    // "10000" against "1983" is newer by its five digits to four, although it sorts lower as text.
    // An empty run is shorter than any number and so is never newer.
    if (a.size() != b.size())
        return a.size() > b.size();
    // At equal length the order of the text is the order of the numbers; equal codes are not
    // newer.
    return a > b;
}

void UpdateSearch::start()
{
    // "Success" stands unless a failure overwrites it, so each failing path must set "Error"
    // before finish().
    m_result = {{u"Error"_s, u"Success"_s}};
    MyLog::Write(MyLog::Info, u"Searching for new software releases."_s);
    MyIdentity::RecordUpdateSearch();
    m_result.insert(u"SoftwarePackage"_s, SayMe::SoftwarePackage());
    m_result.insert(u"CurrentSoftwareRelease"_s, kRelease);
    m_result.insert(u"CurrentSoftwareTitleShort"_s, kTitleShort);
    m_result.insert(u"CurrentSoftwareReleaseNumber"_s, digitsOf(kRelease));
    m_result.insert(u"UpdateAvailable"_s, false);

    // Both -1 and 0 mean no usable network, hence the comparison with 1. This path ends before the
    // client and the timer exist, which is why finish() tests both pointers.
    if (MyStaticBasisTools::NetworkCheck(Config::readBool(ConfigKey::ReliableWANCheck)) != 1) {
        m_result.insert(u"Error"_s, u"Network"_s);
        MyLog::Write(MyLog::Warning, u"No network connection available."_s);
        finish();
        return;
    }

    m_client = new HttpsClient(this);
    m_client->setConnectionType(TlsSocket::TlsV1_2);
    connect(m_client, &HttpClient::error, this, &UpdateSearch::fail);
    // The search keeps the page's first bytes itself, so that it can judge before the end.
    m_client->setKeptContentLimit(0);
    m_page.clear();
    connect(m_client, &HttpClient::receiveProgress, this,
            [this](qint64, qint64, const QByteArray& piece) { onPiece(piece); });
    connect(m_client, &HttpClient::pageReceived, this, &UpdateSearch::onPage);
    // An answer cut short by its connection, or one that cannot be read, has ended the
    // connection without a page. The code alone would not tell which, nor why.
    connect(m_client, &HttpClient::responseFailed, this, [this] {
        // fail() has the same guard, but the line below would already have been logged for a
        // search that is over.
        if (m_finished)
            return;
        MyLog::Write(MyLog::Warning, u"MyIdentity.UpdatesCheck: "_s +
                                         m_client->failureText(u"The update server's"_s));
        fail(m_client->lastErrorCode());
    });
    m_limit = new QTimer(this);
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] { fail(TimedOut); });
    m_limit->start(g_timeLimitMs);
    m_client->get(MakerSite::productPage().toString());
}

void UpdateSearch::fail(int code)
{
    if (m_finished)
        return;
    m_result.insert(u"Error"_s, u"Network"_s);
    MyLog::Write(MyLog::Warning, u"Network socket error... "_s + QString::number(code));
    finish();
}

void UpdateSearch::onPiece(const QByteArray& piece)
{
    if (m_finished)
        return;
    // Only the room left is taken: with 262000 of 262144 bytes held, a piece of 1000 adds 144. The
    // page is judged as soon as it is full, so the room never becomes negative.
    m_page += piece.first(qMin<qint64>(piece.size(), PageBytes - m_page.size()));
    if (m_page.size() >= PageBytes)
        onPage();
}

void UpdateSearch::onPage()
{
    if (m_finished)
        return;
    const QByteArray content = std::exchange(m_page, QByteArray());
    // The status does not matter: an error page simply names no release.
    static const QRegularExpression code(kTitleShort + u"\\d{4,}"_s);
    const QRegularExpressionMatch match = code.match(QString::fromUtf8(content));
    if (!match.hasMatch()) {
        m_result.insert(u"Error"_s, u"Contents"_s);
        MyLog::Write(MyLog::Warning,
                     u"My server is currently not providing any update information."_s);
    } else {
        const QString latest = match.captured(0);
        m_result.insert(u"LatestSoftwareRelease"_s, latest);
        if (isNewer(latest, kRelease)) {
            m_result.insert(u"UpdateAvailable"_s, true);
            m_result.insert(u"DownloadFile"_s,
                            m_result.value(u"SoftwarePackage"_s).toString() + u".zip"_s);
        } else {
            MyLog::Write(
                MyLog::Info,
                u"MyIdentity.UpdatesCheck: The latest software release is already installed."_s);
        }
    }
    finish();
}

void UpdateSearch::finish()
{
    // Set before the client is closed, so that a signal arriving during or after close() stops at
    // the guards.
    m_finished = true;
    if (m_limit)
        m_limit->stop();
    if (m_client)
        m_client->close();
    // Queued, so that the signal comes from the event loop even when start() itself found no
    // network. If this object is destroyed first, the call is dropped.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(m_result); }, Qt::QueuedConnection);
}
