#pragma once

#include "notify/Notifications.h"
#include "support/StoreFixture.h"

#include <QStringList>

// A workspace with the default settings whose activity lines and handed-on mails are
// recorded; the local channels record what they were asked to do.
class NotifyFixture : public StoreFixture
{
public:
    NotifyFixture();
    ~NotifyFixture();

    void set(const QString& key, const QVariant& value) { app().ConfigDetails.insert(key, value); }
    // A gateway that is switched on and filled in.
    void configureMail(const QString& host, int port);

    // Activity lines without their time stamps.
    QStringList lines;
    // "recipients|subject|body" of every mail handed to the mail channel (when recorded).
    QStringList mails;
    // What the local channels were asked: "sound", "speak:<sentence>", "popup:<h>|<ms>|<kind>".
    QStringList local;
    // Stamps of the activity lines, in order.
    QList<QDateTime> stamps;

    // Mails go to the recorder instead of the gateway.
    void recordMails();

    // A whole HTTP/1.0 answer with its length.
    static QByteArray httpResponse(int status, const QByteArray& body = "done");
    // The request target of a raw request.
    static QByteArray requestTarget(const QByteArray& request)
    {
        return request.split(' ').value(1);
    }
};
