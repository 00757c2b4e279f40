#include "checks/CCheckHTTPSocket.h"

#include "checks/ResponseLimit.h"
#include "core/StoredFlag.h"
#include "core/StoredNumber.h"
#include "platform/HttpUrl.h"
#include "platform/TcpSocket.h"
#include "platform/TimeoutWatcher.h"
#include "texts/Texts.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kSelectOwnRow =
    u"SELECT IDTag,CheckRunningFlag,Port,Address,HTTPRequestDataType,HTTPRequestHeaders,"
    "HTTPRequestData,HTTPAuthenticationUser,HTTPAuthenticationPassword,RequiredHTTPStatusCode,"
    "HTTPMaxResponseSize,HTTPSearchResponseData,HTTPSearchResponseDataOptionRegEx,Timeout "
    "FROM Resources WHERE IDTag = ?"_s;

// The first two challenges are answered, a server that keeps asking gets its 401 judged.
constexpr int kAnsweredChallenges = 2;

} // namespace

CCheckHTTPSocket::CCheckHTTPSocket(const QString& idTag)
    : CCheckHTTPSocket(idTag, new HttpClient, false)
{
}

CCheckHTTPSocket::CCheckHTTPSocket(const QString& idTag, HttpClient* client,
                                   bool portZeroIsStandard)
    : CheckObject(idTag), m_client(client), m_portZeroIsStandard(portZeroIsStandard)
{
    m_client->setParent(this);
}

bool CCheckHTTPSocket::begin()
{
    // Announced before the row is read, so also for a resource that has just gone.
    postStarted();
    RecordSet row = selectOwnRow(kSelectOwnRow);
    if (row.isEmpty())
        return false;
    const auto field = [&row](const char* column) {
        return row.field(0, QString::fromLatin1(column));
    };

    m_sizeIndex = StoredNumber::httpSizeIndex(field("HTTPMaxResponseSize"));
    const QString searchText = field("HTTPSearchResponseData");
    m_timeout = StoredNumber::timeoutMs(field("Timeout"), u"HTTP"_s);
    const QString requestHeaders = field("HTTPRequestHeaders");
    const QString requestData = field("HTTPRequestData");
    const QString requestType = field("HTTPRequestDataType");
    m_user = field("HTTPAuthenticationUser");
    m_password = field("HTTPAuthenticationPassword");
    m_requiredStatusCode = field("RequiredHTTPStatusCode");
    if (!searchText.isEmpty()) {
        const bool regEx = field("HTTPSearchResponseDataOptionRegEx") == StoredFlag::True;
        // A regular expression works line by line: "^" and "$" match at every line end. It
        // judges the body as one text once it has come, whatever pieces or chunks it came in.
        m_search.emplace(regEx ? u"(?m)"_s + searchText : searchText, regEx,
                         ResponseSearch::Judging::WholeAnswer);
    }
    const int port = field("Port").toInt();
    m_client->setPort(port);

    for (const auto& [name, value] : nameValueLines(requestHeaders))
        m_client->setRequestHeader(name, value);
    const bool get = requestType.compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0;
    const bool post = requestType.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0;
    QString address = field("Address");
    if (!requestData.isEmpty() && get)
        address += QLatin1Char('?') + queryText(requestData);
    else if (!requestData.isEmpty() && post)
        m_client->setFormData(formFields(requestData));
    address = requestUrl(address, port, m_client->standardPort(), m_portZeroIsStandard);

    markRunning(row);

    connect(m_client, &HttpClient::error, this, guarded(&CCheckHTTPSocket::onError));
    connect(m_client, &HttpClient::headersReceived, this,
            [handle = guarded(&CCheckHTTPSocket::onHeadersReceived)] { handle(); });
    connect(m_client, &HttpClient::receiveProgress, this,
            guarded(&CCheckHTTPSocket::onReceiveProgress));
    connect(m_client, &HttpClient::pageReceived, this,
            [handle = guarded(&CCheckHTTPSocket::onPageReceived)] { handle(); });
    connect(m_client, &HttpClient::responseFailed, this,
            guarded(&CCheckHTTPSocket::onResponseFailed));
    // The body is searched piece by piece as it arrives; the client need not keep it.
    m_client->setKeptContentLimit(0);
    // A connection that ends early delivers what arrived, and the verdict judges that.
    m_client->setDeliverCutPages(true);
    m_client->setAuthenticationHandler(
        [this](const QString&, const HttpHeaders&) { return onAuthenticationRequired(); });
    connect(watcher(), &TimeoutWatcher::tick, this, guarded(&CCheckHTTPSocket::onWatcherTick));

    watcher()->markStart();
    watcher()->start();
    // Another request type sends nothing; the time limit ends the check.
    if (m_sizeIndex == ResponseLimit::HttpHeadersOnly && (get || post))
        m_client->getHeaders(address);
    else if (get)
        m_client->get(address);
    else if (post)
        m_client->post(address);
    return true;
}

QString CCheckHTTPSocket::requestUrl(const QString& address, int port, int standardPort,
                                     bool portZeroIsStandard)
{
    if (port == standardPort || (port == 0 && portZeroIsStandard))
        return address;
    return HttpUrl::withPort(address, port);
}

CCheckHTTPSocket::Fields CCheckHTTPSocket::nameValueLines(const QString& text)
{
    static const QRegularExpression lineEnd(u"\r\n|\r|\n"_s);
    Fields fields;
    for (const QString& line : text.split(lineEnd)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='), 1);
        if (equals > 0)
            fields.append({line.left(equals), line.mid(equals + 1)});
    }
    return fields;
}

QString CCheckHTTPSocket::queryText(const QString& data)
{
    QStringList lines;
    for (const auto& [name, value] : nameValueLines(data))
        lines.append(name + QLatin1Char('=') + value);
    return lines.join(QLatin1Char('&'));
}

CCheckHTTPSocket::Fields CCheckHTTPSocket::formFields(const QString& data)
{
    Fields fields;
    for (const auto& [name, value] : nameValueLines(data)) {
        const auto same = std::find_if(fields.begin(), fields.end(),
                                       [&name](const auto& field) { return field.first == name; });
        if (same != fields.end())
            same->second = value;
        else
            fields.append({name, value});
    }
    return fields;
}

void CCheckHTTPSocket::endEvents()
{
    m_client->close();
}

void CCheckHTTPSocket::onError(int code)
{
    updateDuration();
    if (code == TcpSocket::NotFoundOrRefused)
        finish(1, SayProject::LogMessageConnectionRefused());
    else
        finish(1, SayProject::LogMessageCode() + u": "_s + QString::number(code));
}

void CCheckHTTPSocket::onHeadersReceived()
{
    // Only a headers-only request is judged by its head; the others by their body.
    if (m_sizeIndex > 0)
        return;
    updateDuration();
    if (decideTimeout())
        return;
    if (statusAccepted())
        finish(0);
    else
        finish(1, withStatus(SayProject::LogMessageHTTPStatusCode()));
}

void CCheckHTTPSocket::onReceiveProgress(qint64 received, qint64 /*total*/, const QByteArray& piece)
{
    // Each piece goes to the search as it comes, which keeps no more of it than its verdict
    // needs (a regular expression at most a ceiling), so without a limit the check reads on
    // until the end or its time limit.
    m_bodyBytes = received;
    if (m_search)
        m_search->feed(piece);
    const qint64 limit = ResponseLimit::http(m_sizeIndex);
    if (limit != ResponseLimit::Unlimited && received > limit)
        maxResponseSizeReached();
}

void CCheckHTTPSocket::onPageReceived()
{
    judge();
}

void CCheckHTTPSocket::onResponseFailed(const QString& reason)
{
    // An answer that cannot be read does not become readable by waiting. A headers-only
    // request whose connection ended inside the head is left to the time limit, as a server
    // that never answers is.
    if (m_client->lastErrorCode() != TcpSocket::UnreadableAnswer)
        return;
    updateDuration();
    if (decideTimeout())
        return;
    finish(1, SayProject::LogMessageUnreadableAnswer() + u": "_s + reason);
}

std::optional<HttpClient::Credentials> CCheckHTTPSocket::onAuthenticationRequired()
{
    if (++m_authenticationAttempts > kAnsweredChallenges)
        return std::nullopt;
    return HttpClient::Credentials{m_user, m_password};
}

void CCheckHTTPSocket::onWatcherTick()
{
    updateDuration();
    decideTimeout();
}

void CCheckHTTPSocket::maxResponseSizeReached()
{
    // Judged on what arrived up to and including the piece that crossed the limit; the
    // rest of the response is never read.
    judge();
}

void CCheckHTTPSocket::judge()
{
    updateDuration();
    if (decideTimeout())
        return;
    // An empty body never passes the status rule, whatever its code.
    const bool accepted = m_bodyBytes > 0 && statusAccepted();
    if (!m_search) {
        if (accepted)
            finish(0);
        else
            finish(1, withStatus(SayProject::LogMessageHTTPStatusCode()));
        return;
    }
    switch (m_search->outcome()) {
    case ResponseSearch::Outcome::NotFound:
        finish(1, SayProject::LogMessageReturnValueMismatch());
        break;
    case ResponseSearch::Outcome::InvalidPattern:
        finish(1, SayProject::LogMessageRegExError());
        break;
    case ResponseSearch::Outcome::Found:
        if (accepted)
            finish(0);
        else
            finish(1, withStatus(SayProject::LogMessageReturnValueMatchHTTPStatusCode()));
        break;
    }
}

bool CCheckHTTPSocket::decideTimeout()
{
    if (!timeLimitPassed(m_timeout))
        return false;
    finish(1, SayProject::LogMessageTimeout());
    return true;
}

bool CCheckHTTPSocket::statusAccepted() const
{
    const int status = m_client->httpStatusCode();
    if (m_requiredStatusCode.isEmpty())
        return status == 200 || QString::number(status).startsWith(QLatin1Char('3'));
    return status == m_requiredStatusCode.toInt();
}

QString CCheckHTTPSocket::withStatus(const QString& text) const
{
    return text + u": "_s + QString::number(m_client->httpStatusCode());
}
