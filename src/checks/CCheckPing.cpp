#include "checks/CCheckPing.h"

#include "core/StoredNumber.h"
#include "platform/PingCommand.h"
#include "platform/SecretMask.h"
#include "platform/TimeoutWatcher.h"
#include "texts/Texts.h"

using namespace Qt::StringLiterals;

namespace {

const QString kSelectOwnRow =
    u"SELECT IDTag,CheckRunningFlag,Address,Timeout FROM Resources WHERE IDTag = ?"_s;

// Characters of ping's own error text that a message carries at the most.
constexpr qsizetype kMessageDetailLength = 200;

} // namespace

CCheckPing::CCheckPing(const QString& idTag) : CheckObject(idTag), m_process(new QProcess(this))
{
}

bool CCheckPing::begin()
{
    postStarted();
    RecordSet row = selectOwnRow(kSelectOwnRow);
    if (row.isEmpty())
        return false;

    const QString address = row.field(0, u"Address"_s);
    m_timeout = StoredNumber::timeoutMs(row.field(0, u"Timeout"_s), u"Ping (ICMP 8)"_s);
    markRunning(row);
    watcher()->markStart();

    if (!PingCommand::acceptsAddress(address)) {
        updateDuration();
        decide(RefusedAddressStatus, SayProject::LogMessagePingInvalidAddress());
        return true;
    }

    m_process->setProgram(PingCommand::program());
    m_process->setArguments(PingCommand::arguments(address, m_timeout / 1000));
    m_process->setStandardOutputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::finished, this, guarded(&CCheckPing::onFinished));
    connect(m_process, &QProcess::errorOccurred, this, guarded(&CCheckPing::onProcessError));
    m_process->start();
    return true;
}

void CCheckPing::endEvents()
{
    // The command has ended (or never started) by now; only its signals are let go.
    QObject::disconnect(m_process, nullptr, this, nullptr);
}

void CCheckPing::onFinished()
{
    updateDuration();
    // A ping killed by a signal has no exit status of its own; it is no success either.
    const int status = m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : 1;
    if (status == 0)
        decide(0);
    else if (status == 1 && m_process->exitStatus() == QProcess::NormalExit)
        decide(status, SayProject::LogMessagePingNoReply());
    else
        decide(status, withDetail(SayProject::LogMessagePingFailed(), pingsOwnWords()));
}

void CCheckPing::onProcessError()
{
    // Only a failed start ends the command without a finished() signal.
    if (m_process->error() != QProcess::FailedToStart)
        return;
    updateDuration();
    decide(NotStartedStatus,
           withDetail(SayProject::LogMessagePingNotStarted(), m_process->errorString()));
}

QString CCheckPing::pingsOwnWords()
{
    // Ping says why in one short line (an unknown host, an unreachable network); a long or
    // strange answer is cut rather than carried into every view, once the mask has read it
    // whole: the address may be a link with a password.
    const QByteArray said = m_process->readAllStandardError();
    const qsizetype end = said.indexOf('\n');
    const QString firstLine = QString::fromLocal8Bit(end < 0 ? said : said.first(end));
    return SecretMask::masked(firstLine.simplified()).left(kMessageDetailLength);
}

QString CCheckPing::withDetail(const QString& message, const QString& detail)
{
    return detail.isEmpty() ? message : message + u": "_s + detail;
}

void CCheckPing::decide(int exitStatus, const QString& failure)
{
    // A reply that came after the limit still counts as a time-out.
    if (timeLimitPassed(m_timeout))
        finish(1, SayProject::LogMessageTimeout());
    else
        finish(exitStatus, exitStatus == 0 ? QString() : failure);
}
