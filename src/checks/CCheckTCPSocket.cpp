#include "checks/CCheckTCPSocket.h"

#include "checks/ResponseLimit.h"
#include "core/StoredFlag.h"
#include "core/StoredNumber.h"
#include "platform/TcpSocket.h"
#include "platform/TimeoutWatcher.h"
#include "texts/Texts.h"

using namespace Qt::StringLiterals;

namespace {

const QString kSelectOwnRow =
    u"SELECT IDTag,CheckRunningFlag,Port,Address,TCPRequestData,TCPLineEndingsType,"
    "TCPMaxResponseSize,TCPSearchResponseData,TCPSearchResponseDataOptionRegEx,Timeout "
    "FROM Resources WHERE IDTag = ?"_s;

} // namespace

CCheckTCPSocket::CCheckTCPSocket(const QString& idTag)
    : CheckObject(idTag), m_socket(new TcpSocket(this))
{
}

bool CCheckTCPSocket::begin()
{
    RecordSet row = selectOwnRow(kSelectOwnRow);
    if (row.isEmpty())
        return false;

    m_socket->setAddress(row.field(0, u"Address"_s));
    m_socket->setPort(row.field(0, u"Port"_s).toInt());
    m_timeout = StoredNumber::timeoutMs(row.field(0, u"Timeout"_s), u"TCP"_s);
    m_request = convertLineEnds(row.field(0, u"TCPRequestData"_s),
                                row.field(0, u"TCPLineEndingsType"_s).toInt())
                    .toUtf8();
    m_responseLimit =
        ResponseLimit::tcp(StoredNumber::tcpSizeIndex(row.field(0, u"TCPMaxResponseSize"_s)));
    const QString searchText = row.field(0, u"TCPSearchResponseData"_s);
    if (!searchText.isEmpty()) {
        // The answer has no end of its own: the text counts as soon as it has come.
        m_search.emplace(searchText,
                         row.field(0, u"TCPSearchResponseDataOptionRegEx"_s) == StoredFlag::True,
                         ResponseSearch::Judging::AsItArrives);
    }

    // Only a resource that still exists shows as being checked.
    postStarted();
    markRunning(row);

    connect(m_socket, &TcpSocket::connected, this, guarded(&CCheckTCPSocket::onConnected));
    connect(m_socket, &TcpSocket::sendComplete, this, guarded(&CCheckTCPSocket::onSendComplete));
    connect(m_socket, &TcpSocket::error, this, guarded(&CCheckTCPSocket::onError));
    connect(m_socket, &TcpSocket::dataAvailable, this, guarded(&CCheckTCPSocket::onDataAvailable));
    connect(watcher(), &TimeoutWatcher::tick, this, guarded(&CCheckTCPSocket::onWatcherTick));

    watcher()->markStart();
    watcher()->start();
    m_socket->connectToServer();
    return true;
}

QString CCheckTCPSocket::convertLineEnds(const QString& text, int lineEndingsType)
{
    static const QString kLineEnds[] = {u"\n"_s, u"\r\n"_s, u"\r"_s};
    // A type the editor never stores: send the text as it is rather than nothing at all.
    if (lineEndingsType < 0 || lineEndingsType > 2)
        return text;
    QString converted = text;
    converted.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    converted.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (lineEndingsType != 0)
        converted.replace(QLatin1Char('\n'), kLineEnds[lineEndingsType]);
    return converted;
}

void CCheckTCPSocket::endEvents()
{
    m_socket->close();
}

QString CCheckTCPSocket::errorCodeMessage() const
{
    return SayProject::LogMessageCode() + u": "_s + QString::number(m_socket->lastErrorCode());
}

void CCheckTCPSocket::onConnected()
{
    if (m_request.isEmpty() && !m_search) {
        updateDuration();
        finish(0);
        return;
    }
    m_socket->write(m_request);
    m_socket->flush();
}

void CCheckTCPSocket::onSendComplete()
{
    // With a search text the answer decides.
    if (m_search)
        return;
    updateDuration();
    finishBySocketState();
}

void CCheckTCPSocket::onError(int code)
{
    updateDuration();
    if (code == TcpSocket::NotFoundOrRefused)
        finish(1, SayProject::LogMessageConnectionRefused());
    else
        finish(1, errorCodeMessage());
}

void CCheckTCPSocket::onDataAvailable()
{
    // Each piece is searched as it comes and then let go: nothing of the answer piles up,
    // however long a server keeps sending.
    const QByteArray piece = m_socket->readAll();
    m_receivedBytes += piece.size();
    if (m_search)
        m_search->feed(piece);
    if (m_responseLimit != ResponseLimit::Unlimited && m_receivedBytes > m_responseLimit) {
        maxResponseSizeReached();
        return;
    }
    updateDuration();
    if (m_search)
        judgeResponse(false);
}

void CCheckTCPSocket::maxResponseSizeReached()
{
    updateDuration();
    // The whole answer was searched, also the bytes beyond the limit.
    if (!m_search)
        finishBySocketState();
    else
        judgeResponse(true);
}

void CCheckTCPSocket::finishBySocketState()
{
    if (m_socket->lastErrorCode() == TcpSocket::NoError)
        finish(0);
    else
        finish(1, errorCodeMessage());
}

void CCheckTCPSocket::judgeResponse(bool complete)
{
    switch (m_search->outcome()) {
    case ResponseSearch::Outcome::Found:
        finish(0);
        break;
    case ResponseSearch::Outcome::InvalidPattern:
        finish(1, SayProject::LogMessageRegExError());
        break;
    case ResponseSearch::Outcome::NotFound:
        // Until the answer is complete, more may come.
        if (complete)
            finish(1, SayProject::LogMessageReturnValueMismatch());
        break;
    }
}

void CCheckTCPSocket::onWatcherTick()
{
    updateDuration();
    if (!timeLimitPassed(m_timeout))
        return;
    // With a search text, running out of time means the text never came.
    finish(1, m_search ? SayProject::LogMessageReturnValueMismatch()
                       : SayProject::LogMessageTimeout());
}
