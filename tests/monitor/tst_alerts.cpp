/*
 * Checks when an alert is raised and what each notification channel is handed. Every test stores a
 * resource, passes check results to ProcessCheckResults and then reads the calls that the
 * fixture's recorder put into sent. Nothing leaves the process, so the calls can be compared
 * directly after each result. The clock stands at 2025-03-03 10:00:00, which is why the expected
 * texts can contain a fixed date.
 */
#include "support/MonitorFixture.h"

#include "monitor/CheckResults.h"
#include "platform/Clock.h"
#include "settings/ConfigKeys.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"2025-03-01 08:00:00...123456"_s;

} // namespace

class Test_alerts : public MonitorTestCase
{
    Q_OBJECT

private slots:
    void alertsFollowTheRun_data();
    void alertsFollowTheRun();
    void channelsFireInOrderWithTheirArguments_data();
    void channelsFireInOrderWithTheirArguments();
    void smsFallsBackToMail_data();
    void smsFallsBackToMail();
    void urlCallCarriesTheFallbackTexts();
    void noChannelMakesAnAlertSilent();

private:
    QStringList senders() const;
};

QStringList Test_alerts::senders() const
{
    QStringList names;
    // Adds the argument at index 2, which is the subject for SendMail and the message for SendSMS,
    // as in "SendMail Own Web server". Shorter calls such as PlaySound give the bare name. An
    // empty argument still leaves the space, as in "SendMail ".
    for (const QStringList& call : m_monitor->sent)
        names.append(call.first() + (call.size() > 2 ? u" "_s + call.at(2) : QString()));
    return names;
}

void Test_alerts::alertsFollowTheRun_data()
{
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("backAvailable");
    // One digit for each result in turn, 0 for success and 1 for failure; alerts has one character
    // for each of them, so both strings must be equally long.
    QTest::addColumn<QString>("codes");
    // For every result: "-" none, "1" failure alert, "2" recovery alert.
    QTest::addColumn<QString>("alerts");

    // The first failure is below the threshold, the second reaches it and alerts, and the third
    // stays silent because repeating is off.
    QTest::newRow("threshold 2, three failures") << "2"
                                                 << "FALSE"
                                                 << "FALSE"
                                                 << "111"
                                                 << "-1-";
    // The same run with repeating on: the third failure alerts again.
    QTest::newRow("threshold 2, repeated") << "2"
                                           << "TRUE"
                                           << "FALSE"
                                           << "111"
                                           << "-11";
    QTest::newRow("threshold 1") << "1"
                                 << "FALSE"
                                 << "FALSE"
                                 << "1"
                                 << "1";
    // Twelve failures take the count to two digits. Compared as text, "12" would sort before "2"
    // and the recovery would be missed, so this row holds only with a comparison by number.
    QTest::newRow("threshold 2, back after twelve") << "2"
                                                    << "FALSE"
                                                    << "TRUE"
                                                    << "1111111111110"
                                                    << "-1----------2";
    // The opposite case: as text "2" sorts after "10", which would raise alerts although two
    // failures are far below ten.
    QTest::newRow("threshold 10, back after two") << "10"
                                                  << "FALSE"
                                                  << "TRUE"
                                                  << "110"
                                                  << "---";
    // The failure was alerted, but the recovery stays silent because AlertWhenBackAvailable is
    // off.
    QTest::newRow("back without recovery alert") << "1"
                                                 << "FALSE"
                                                 << "FALSE"
                                                 << "10"
                                                 << "1-";
    // Every switch is on, yet a success alerts only when it ends a run that had reached the
    // threshold.
    QTest::newRow("success while up") << "1"
                                      << "TRUE"
                                      << "TRUE"
                                      << "00"
                                      << "--";
}

void Test_alerts::alertsFollowTheRun()
{
    QFETCH(QString, threshold);
    QFETCH(QString, repeat);
    QFETCH(QString, backAvailable);
    QFETCH(QString, codes);
    QFETCH(QString, alerts);

    // Voice is the one channel, so each alert leaves a single entry whose index 2 is the alert
    // kind. The leading comma makes an empty first name in the list, which must not get in the
    // way.
    QVERIFY(m_monitor->addResource(kTag, {{u"CheckThresholdValue"_s, threshold},
                                          {u"RepeatAlertDuringDowntime"_s, repeat},
                                          {u"AlertWhenBackAvailable"_s, backAvailable},
                                          {u"LocalNotifications"_s, u",voice"_s}}));
    QString raised;
    for (const QChar code : codes) {
        // Emptied before each result, so that what is found afterwards belongs to this result
        // alone.
        m_monitor->sent.clear();
        GlobalFunctions::ProcessCheckResults(kTag, code.digitValue(), 100, QString());
        // More than one entry would mean that a result had alerted twice.
        QVERIFY(m_monitor->sent.size() <= 1);
        raised += m_monitor->sent.isEmpty() ? u"-"_s : m_monitor->sent.first().at(2);
    }
    QCOMPARE(raised, alerts);
}

void Test_alerts::channelsFireInOrderWithTheirArguments_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("remote");
    QTest::newRow("as the store writes") << u"sound,voice,popupwindow"_s << u"email,sms,url"_s;
    // Letter case does not count, as everywhere the names are read.
    QTest::newRow("any letter case") << u"Sound,VOICE,PopUpWindow"_s << u"EMail,SMS,Url"_s;
}

void Test_alerts::channelsFireInOrderWithTheirArguments()
{
    QFETCH(QString, local);
    QFETCH(QString, remote);
    // The placeholders sit in subject, messages and address, and one also among the recipients,
    // where it must stay unfilled.
    QVERIFY(m_monitor->addResource(
        kTag, {{u"LocalNotifications"_s, local},
               {u"LocalNotificationPopUpWindowAutoClosePeriod"_s, u"30000"_s},
               {u"RemoteNotifications"_s, remote},
               {u"RemoteNotificationEMailRecipients"_s, u"ops@example.org,<.ResourceLabel>"_s},
               {u"RemoteNotificationEMailSubject"_s, u"<.ResourceLabel>: <.LastCheckResult>"_s},
               {u"RemoteNotificationEMailMessage"_s,
                u"Failed <.TodayChecksErrors> of <.TodayChecksTotal> at <.LastCheckDate>"_s},
               {u"RemoteNotificationSMSRecipients"_s, u"+49 170 1234567"_s},
               {u"RemoteNotificationSMSMessage"_s, u"<.ResourceLabel> <.LastCheckResult>"_s},
               {u"RemoteNotificationURLAddress"_s, u"http://127.0.0.1/alert?r=<.ResourceLabel>"_s},
               {u"RemoteNotificationURLPort"_s, u"8080"_s}}));
    // The default threshold is 1, so this failure alerts at once. The day's counters include it by
    // the time the texts are built, hence "Failed 1 of 1".
    GlobalFunctions::ProcessCheckResults(kTag, 1, 100, u"refused"_s);

    // Templates see the result that raised the alert; recipients are passed as stored.
    const QList<QStringList> expected = {
        {u"PlaySound"_s},
        {u"Speak"_s, u"Web server"_s, u"1"_s},
        {u"ShowPopUp"_s, u"Web server [10.0.0.5]"_s, u"30000"_s, u"1"_s},
        {u"SendMail"_s, u"ops@example.org,<.ResourceLabel>"_s, u"Web server: ERROR"_s,
         u"Failed 1 of 1 at 2025-03-03 10:00:00"_s},
        {u"SendSMS"_s, u"+49 170 1234567"_s, u"Web server ERROR"_s},
        {u"CallURL"_s, u"http://127.0.0.1/alert?r=Web%20server"_s, u"8080"_s, u"false"_s,
         u"ops@example.org,<.ResourceLabel>"_s, u"Web server: ERROR"_s,
         u"Failed 1 of 1 at 2025-03-03 10:00:00"_s},
    };
    // Comparing the whole list also fixes the order, local channels before remote ones. The label
    // is percent-encoded in the URL ("Web%20server") but plain in the mail. The URL call carries
    // the mail texts even though its fallback switch is "false".
    QCOMPARE(m_monitor->sent, expected);
}

void Test_alerts::smsFallsBackToMail_data()
{
    QTest::addColumn<bool>("status");
    QTest::addColumn<bool>("fallbackFlag");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QStringList>("calls");

    const QString own = u"Own <.ResourceLabel>"_s;
    // The email channel sends the first mail; the last one is the fallback, sent after the SMS has
    // failed and with the same subject.
    QTest::newRow("gateway fails, fallback on, own subject")
        << false << true << own
        << QStringList(
               {u"SendMail Own Web server"_s, u"SendSMS ok"_s, u"SendMail Own Web server"_s});
    // Without a subject of its own the email channel passes on an empty one, whereas the fallback
    // gets a generated subject.
    QTest::newRow("gateway fails, fallback on, no own subject")
        << false << true << QString()
        << QStringList(
               {u"SendMail "_s, u"SendSMS ok"_s, u"SendMail Monitoring Status Web server: OK"_s});
    // A failed SMS alone brings no second mail; the answer must also carry the fallback flag.
    QTest::newRow("gateway fails without fallback")
        << false << false << own << QStringList({u"SendMail Own Web server"_s, u"SendSMS ok"_s});
    // Here the flag is set but the SMS went through, so there is nothing to fall back from.
    QTest::newRow("gateway confirms")
        << true << true << own << QStringList({u"SendMail Own Web server"_s, u"SendSMS ok"_s});
}

void Test_alerts::smsFallsBackToMail()
{
    QFETCH(bool, status);
    QFETCH(bool, fallbackFlag);
    QFETCH(QString, subject);
    QFETCH(QStringList, calls);

    m_monitor->smsAnswer = {{u"Status"_s, status}};
    // With the fallback off the key is missing from the answer rather than set to false.
    if (fallbackFlag)
        m_monitor->smsAnswer.insert(u"MailFallbackFlag"_s, true);
    // The stored count of 4 is already past the threshold of 1, so a single success counts as a
    // recovery and no failures need to be processed first.
    QVERIFY(m_monitor->addResource(kTag, {{u"CheckThresholdValue"_s, u"1"_s},
                                          {u"ConsecutiveFailedChecks"_s, u"4"_s},
                                          {u"AlertWhenBackAvailable"_s, u"TRUE"_s},
                                          {u"RemoteNotifications"_s, u"email,sms"_s},
                                          {u"RemoteNotificationEMailSubject"_s, subject},
                                          {u"RemoteNotificationSMSMessage"_s, u"ok"_s}}));
    GlobalFunctions::ProcessCheckResults(kTag, 0, 100, QString());
    QCOMPARE(senders(), calls);
}

void Test_alerts::urlCallCarriesTheFallbackTexts()
{
    // Must be set before the result is processed, since the switch travels as an argument of
    // CallURL, where it appears as "true".
    Config::set(ConfigKey::URLMailFallback, u"True"_s);
    // No mail recipients, subject or message are stored. The leading comma again gives an empty
    // channel name that must be skipped.
    QVERIFY(
        m_monitor->addResource(kTag, {{u"RemoteNotifications"_s, u",url"_s},
                                      {u"RemoteNotificationURLAddress"_s, u"https://127.0.0.1/x"_s},
                                      {u"RemoteNotificationURLPort"_s, u"443"_s}}));
    GlobalFunctions::ProcessCheckResults(kTag, 1, 100, QString());

    // The recipients stay empty, while subject and message are generated from the label, the
    // result and the time of the check.
    const QList<QStringList> expected = {
        {u"CallURL"_s, u"https://127.0.0.1/x"_s, u"443"_s, u"true"_s, QString(),
         u"Monitoring Status Web server: ERROR"_s,
         u"Monitoring status of Web server: ERROR !\n\nLast check performed: 2025-03-03 10:00:00"_s}};
    QCOMPARE(m_monitor->sent, expected);
}

void Test_alerts::noChannelMakesAnAlertSilent()
{
    // The default record names no channel, local or remote.
    QVERIFY(m_monitor->addResource(kTag));
    GlobalFunctions::ProcessCheckResults(kTag, 1, 100, QString());
    // Shows that the alert was raised and noted, so the empty list below means silence and not a
    // missed alert.
    QCOMPARE(m_monitor->field(kTag, u"FatalErrorNotifiedFlag"_s), u"TRUE"_s);
    QVERIFY(m_monitor->sent.isEmpty());
}

QTEST_GUILESS_MAIN(Test_alerts)
#include "tst_alerts.moc"
