#include "checks/CCheckPing.h"

#include "platform/PingCommand.h"
#include "platform/TimeoutWatcher.h"
#include "texts/Texts.h"

using namespace Qt::StringLiterals;

namespace {

const QString kSelectOwnRow =
    u"SELECT IDTag,CheckRunningFlag,Address,Timeout FROM Resources WHERE IDTag = ?"_s;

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
    m_timeout = row.field(0, u"Timeout"_s).toInt();
    markRunning(row);
    watcher()->markStart();

    if (!PingCommand::acceptsAddress(address)) {
        updateDuration();
        decide(RefusedAddressStatus);
        return true;
    }

    m_process->setProgram(PingCommand::program());
    m_process->setArguments(PingCommand::arguments(address, m_timeout / 1000));
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    connect(m_process, &QProcess::finished, this, guarded(&CCheckPing::onFinished));
    connect(m_process, &QProcess::errorOccurred, this, guarded(&CCheckPing::onProcessError));
    m_process->start();
    return true;
}

void CCheckPing::closeConnection()
{
    QObject::disconnect(m_process, nullptr, this, nullptr);
}

void CCheckPing::onFinished()
{
    updateDuration();
    // A ping killed by a signal has no exit status of its own; it is no success either.
    decide(m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : 1);
}

void CCheckPing::onProcessError()
{
    // Only a failed start ends the command without a finished() signal.
    if (m_process->error() != QProcess::FailedToStart)
        return;
    updateDuration();
    decide(NotStartedStatus);
}

void CCheckPing::decide(int exitStatus)
{
    // A reply that came after the limit still counts as a time-out.
    if (TimeoutWatcher::exceeds(duration(), m_timeout))
        finish(1, SayProject::LogMessageTimeout());
    else
        finish(exitStatus);
}
