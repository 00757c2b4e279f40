/*
 * Decides whether the editor's entries are complete and well formed. A table pairs the name of a
 * sign with the keys it answers for and a test that is true when the entry is acceptable; it is
 * built at first use, and all() and find() hand out views into it. Tests for the mail account, the
 * test mail and the remote alerts hold by themselves when the connection type or an unticked box
 * makes their fields irrelevant. The address and URL checks at the end serve the table and can
 * also be called alone.
 */
#include "ui/editor/SignRules.h"

#include "store/ResourceForm.h"
#include "store/WeekText.h"
#include "ui/editor/SchemeRules.h"
#include "ui/editor/WManageResource.h"
#include "ui/preferences/PreferenceRules.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace SignRules {

namespace {

// A character that may stand in an address: not a separator, a bracket or white space.
bool isAddressCharacter(QChar c)
{
    switch (c.unicode()) {
    case u',':
    case u'|':
    case u'@':
    case u'<':
    case u'>':
    case u' ':
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
        return false;
    default:
        return true;
    }
}

// Types, like every text these rules compare, match without regard to letter case.
bool isOfFamily(const WManageResource& w, QStringView family)
{
    return SchemeRules::sameFamily(w.PMConnectionType()->currentText(), family);
}

bool usesMailAccount(const WManageResource& w)
{
    return isOfFamily(w, u"POP3") || isOfFamily(w, u"SMTP");
}

bool rowHolds(const WManageResource& w, const QString& day)
{
    // The menus are found by object name: "Monday" leads to PMMondayStart and PMMondayStop. A day
    // must be spelled as in the control names, because both pointers are used directly.
    const auto* start = w.findChild<QComboBox*>(u"PM"_s + day + u"Start"_s);
    const auto* stop = w.findChild<QComboBox*>(u"PM"_s + day + u"Stop"_s);
    return WeekText::startsBeforeStop(start->currentText(), stop->currentText());
}

std::vector<Rule> buildRules()
{
    std::vector<Rule> rules = {
        {u"CSignTFLabel"_s,
         {u"Label"_s},
         [](const WManageResource& w) { return !w.TFLabel()->text().isEmpty(); }},
        {u"CSignTFPort"_s,
         {u"Port"_s},
         [](const WManageResource& w) {
             // A ping has no port, so its empty port field is accepted; the type is compared as
             // the whole menu text.
             return w.PMConnectionType()->currentText().compare(u"Ping (ICMP 8)",
                                                                Qt::CaseInsensitive) == 0 ||
                    !w.TFPort()->text().isEmpty();
         }},
        {u"CSignTFAddress"_s,
         {u"Address"_s},
         [](const WManageResource& w) {
             const QString address = w.TFAddress()->text();
             // A bare scheme prefix, in whatever letter case, counts as no address.
             return !address.isEmpty() &&
                    address.compare(SchemeRules::kHttp, Qt::CaseInsensitive) != 0 &&
                    address.compare(SchemeRules::kHttps, Qt::CaseInsensitive) != 0;
         }},
        {u"CSignTFMailAccountUserName"_s,
         {u"MailAccountUserName"_s},
         [](const WManageResource& w) {
             // Reads as "if a mail account is used, the name is filled": for other types the field
             // cannot block saving, whatever it holds.
             return !usesMailAccount(w) || !w.TFMailAccountUserName()->text().isEmpty();
         }},
        {u"CSignTFMailAccountPassword"_s,
         {u"MailAccountPassword"_s},
         [](const WManageResource& w) {
             return !usesMailAccount(w) || !w.TFMailAccountPassword()->text().isEmpty();
         }},
        {u"CSignTFTestMailSender"_s,
         {u"TestMailSender"_s},
         [](const WManageResource& w) {
             return !isOfFamily(w, u"SMTP") || isOneAddress(w.TFTestMailSender()->text());
         }},
        {u"CSignTFTestMailRecipient"_s,
         {u"TestMailRecipient"_s},
         [](const WManageResource& w) {
             return !isOfFamily(w, u"SMTP") || isOneAddress(w.TFTestMailRecipient()->text());
         }},
        {u"CSignTFTimeout"_s,
         {u"Timeout"_s},
         [](const WManageResource& w) { return !w.TFTimeout()->text().isEmpty(); }},
    };
    // The weekday rules share one key, so a single day that holds does not settle it;
    // allWeekdaysHold() answers for the days together. The day is captured by copy because the
    // table outlives the loop.
    for (const QString& day : ResourceFormMapping::dayNames())
        rules.push_back({u"CSignCBCheckWeekday"_s + day,
                         {u"CheckPeriod"_s},
                         [day](const WManageResource& w) { return rowHolds(w, day); }});
    rules.push_back({u"CSignCBDailyMaintenanceTimeFrame"_s,
                     {u"MaintenancePeriod"_s},
                     [](const WManageResource& w) {
                         const QString start = w.PMDailyMaintenanceStart()->currentText();
                         const QString stop = w.PMDailyMaintenanceStop()->currentText();
                         // A ticked frame from 00:00 to 24:00 would leave no time outside
                         // maintenance, so it is turned down although its times are in order. The
                         // order itself is checked whether the box is ticked or not.
                         const bool wholeDay = w.CBDailyMaintenanceTimeFrame()->isChecked() &&
                                               start == u"00:00" && stop == u"24:00";
                         return WeekText::startsBeforeStop(start, stop) && !wholeDay;
                     }});
    rules.push_back(
        {u"CSignCBRemoteNotificationEMail"_s,
         {u"RemoteNotificationEMail"_s},
         [](const WManageResource& w) {
             if (!w.CBRemoteNotificationEMail()->isChecked())
                 return true;
             const QString recipients = w.TFRemoteNotificationEMailRecipients()->text();
             return !recipients.isEmpty() &&
                    !w.TFRemoteNotificationEMailSubject()->text().isEmpty() &&
                    !w.TARemoteNotificationEMailMessageBody()->toPlainText().isEmpty() &&
                    isAddressList(recipients);
         }});
    rules.push_back({u"CSignCBRemoteNotificationSMS"_s,
                     {u"RemoteNotificationSMS"_s},
                     [](const WManageResource& w) {
                         return !w.CBRemoteNotificationSMS()->isChecked() ||
                                (!w.TFRemoteNotificationSMSRecipients()->text().isEmpty() &&
                                 !w.TFRemoteNotificationSMSMessage()->text().isEmpty());
                     }});
    // One sign answers for two keys here, so address and port are reported missing, or cleared,
    // together.
    rules.push_back({u"CSignCBRemoteNotificationURL"_s,
                     {u"RemoteNotificationURLAddress"_s, u"RemoteNotificationURLPort"_s},
                     [](const WManageResource& w) {
                         return !w.CBRemoteNotificationURLAddress()->isChecked() ||
                                (isCallableUrl(w.TFRemoteNotificationURLAddress()->text()) &&
                                 !w.TFRemoteNotificationURLPort()->text().isEmpty());
                     }});
    return rules;
}

const std::vector<Rule>& rules()
{
    // The table is built once and not changed afterwards, so the span from all() and the pointers
    // from find() stay valid while the program runs.
    static const std::vector<Rule> table = buildRules();
    return table;
}

} // namespace

std::span<const Rule> all()
{
    return rules();
}

const Rule* find(const QString& sign)
{
    for (const Rule& rule : rules())
        if (rule.sign == sign)
            return &rule;
    // Null means that the sign has no rule, which the editor window takes as valid.
    return nullptr;
}

bool allWeekdaysHold(const WManageResource& window)
{
    for (const QString& day : ResourceFormMapping::dayNames())
        if (!rowHolds(window, day))
            return false;
    return true;
}

bool isOneAddress(const QString& text)
{
    return PreferenceRules::isSingleMailAddress(text);
}

bool isAddressList(const QString& text)
{
    // The states of the pattern's automaton, as a set: reading a name, after its "@", one or at
    // least two characters after it (an address may end there), after its comma.
    enum : unsigned {
        ItemStart = 1u << 0,
        Name = 1u << 1,
        AfterAt = 1u << 2,
        Domain1 = 1u << 3,
        Domain2 = 1u << 4,
        AfterComma = 1u << 5,
    };
    // The text is read once, with every state it could be in kept as a bit. "a@bc,d@ef" passes;
    // "a@b" ends in Domain1 and fails, and an empty text stays in ItemStart and fails.
    unsigned states = ItemStart;
    for (const QChar c : text) {
        unsigned next = 0;
        if (c == u'@') {
            if (states & Name)
                next |= AfterAt;
        } else if (c == u',') {
            // A comma needs two characters of domain before it, so "a@b,c@de" stops at its comma.
            if (states & Domain2)
                next |= AfterComma;
        } else if (isAddressCharacter(c)) {
            // After "a@bc" a "d" sets both Name and Domain2, as it may lengthen the domain or
            // begin another address; "a@bcd@ef" therefore passes.
            if (states & (ItemStart | Name | AfterComma | Domain2))
                next |= Name; // a name, or the next address right after one
            if (states & AfterAt)
                next |= Domain1;
            if (states & (Domain1 | Domain2))
                next |= Domain2;
        }
        states = next;
        // An empty set cannot recover, since each transition starts from a state that is set.
        if (!states)
            return false;
    }
    // AfterComma counts as an end too, so a trailing comma as in "a@bc," is accepted.
    return (states & (Domain2 | AfterComma)) != 0;
}

bool isCallableUrl(const QString& text)
{
    return (SchemeRules::beginsWith(text, SchemeRules::kHttp) ||
            SchemeRules::beginsWith(text, SchemeRules::kHttps)) &&
           text.size() >= 9;
}

} // namespace SignRules
