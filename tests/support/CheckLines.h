#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Reading what checks posted to the check output queue of the current application state.
namespace CheckLines {

// The queue's lines of one resource, in the order posted.
QStringList of(const QString& idTag);
QStringList resultsOf(const QString& idTag);
// Waits for the resource's first result line and gives its fields; empty when none came.
QStringList waitForResult(const QString& idTag, int ms = 20000);

// The result fields after the IDTag without the duration, which varies: the code, then the
// message when there is one.
QStringList verdict(const QStringList& fields);
// A failure's verdict with this message.
QStringList failure(const QString& message);

} // namespace CheckLines

// The owner of the checks a test starts, installed while this object lives. Once it holds
// no check any more, no check can post another line.
class CheckOwner
{
public:
    CheckOwner();
    ~CheckOwner();
    CheckOwner(const CheckOwner&) = delete;
    CheckOwner& operator=(const CheckOwner&) = delete;

    QObject* get() { return &m_owner; }
    bool holdsNoCheck() const { return m_owner.children().isEmpty(); }
    // Waits until every started check has ended and been destroyed.
    bool waitUntilEmpty(int ms = 20000);

private:
    QObject m_owner;
};
