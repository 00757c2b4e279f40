/*
 * Judges whether the parts of a resource form are filled in acceptably. One table pairs each sign
 * name with a test that gives true when its part is in order; all() hands out the whole table and
 * find() a single rule. The tests only read the form's texts, row texts and ticks, and lean on the
 * address, URL and time checks shared with other callers. A test tied to a connection type or a
 * notification tick holds when that type or tick does not apply.
 */
#include "rules/SignRules.h"

#include "rules/PreferenceRules.h"
#include "rules/SchemeRules.h"
#include "store/WeekText.h"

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
bool isOfFamily(const ResourceForm& form, QStringView family)
{
    return SchemeRules::sameFamily(form.rowTexts.value(u"PMConnectionType"_s), family);
}

bool usesMailAccount(const ResourceForm& form)
{
    // Only the first four characters decide, so a longer type name beginning with "smtp" counts as
    // a mail type too.
    return isOfFamily(form, u"POP3") || isOfFamily(form, u"SMTP");
}

bool rowHolds(const ResourceForm& form, const QString& day)
{
    // The day name is part of both keys, so dayNames() has to spell the days as the form's row
    // texts do.
    return WeekText::startsBeforeStop(form.rowTexts.value(u"PM"_s + day + u"Start"_s),
                                      form.rowTexts.value(u"PM"_s + day + u"Stop"_s));
}

std::vector<Rule> buildRules()
{
    // The order here is the order all() gives: these fixed rules, then one per weekday, then
    // maintenance and the three notifications.
    std::vector<Rule> rules = {
        {u"CSignTFLabel"_s,
         {u"Label"_s},
         [](const ResourceForm& form) { return !form.texts.value(u"TFLabel"_s).isEmpty(); }},
        {u"CSignTFPort"_s,
         {u"Port"_s},
         [](const ResourceForm& form) {
             // Ping needs no port, so an empty one passes; here the whole type text must match,
             // not just its first four characters.
             return form.rowTexts.value(u"PMConnectionType"_s)
                            .compare(u"Ping (ICMP 8)", Qt::CaseInsensitive) == 0 ||
                    !form.texts.value(u"TFPort"_s).isEmpty();
         }},
        {u"CSignTFAddress"_s,
         {u"Address"_s},
         [](const ResourceForm& form) {
             const QString address = form.texts.value(u"TFAddress"_s);
             return !address.isEmpty() &&
                    address.compare(SchemeRules::kHttp, Qt::CaseInsensitive) != 0 &&
                    address.compare(SchemeRules::kHttps, Qt::CaseInsensitive) != 0;
         }},
        {u"CSignTFMailAccountUserName"_s,
         {u"MailAccountUserName"_s},
         [](const ResourceForm& form) {
             return !usesMailAccount(form) ||
                    !form.texts.value(u"TFMailAccountUserName"_s).isEmpty();
         }},
        {u"CSignTFMailAccountPassword"_s,
         {u"MailAccountPassword"_s},
         [](const ResourceForm& form) {
             return !usesMailAccount(form) ||
                    !form.texts.value(u"TFMailAccountPassword"_s).isEmpty();
         }},
        {u"CSignTFTestMailSender"_s,
         {u"TestMailSender"_s},
         [](const ResourceForm& form) {
             // A POP3 resource passes with no sender, since only the SMTP family is asked for one.
             return !isOfFamily(form, u"SMTP") ||
                    isOneAddress(form.texts.value(u"TFTestMailSender"_s));
         }},
        {u"CSignTFTestMailRecipient"_s,
         {u"TestMailRecipient"_s},
         [](const ResourceForm& form) {
             return !isOfFamily(form, u"SMTP") ||
                    isOneAddress(form.texts.value(u"TFTestMailRecipient"_s));
         }},
        {u"CSignTFTimeout"_s,
         {u"Timeout"_s},
         [](const ResourceForm& form) { return !form.texts.value(u"TFTimeout"_s).isEmpty(); }},
    };
    // Each test captures its day by value because it runs long after the loop variable is gone.
    for (const QString& day : ResourceFormMapping::dayNames())
        rules.push_back({u"CSignCBCheckWeekday"_s + day,
                         {u"CheckPeriod"_s},
                         [day](const ResourceForm& form) { return rowHolds(form, day); }});
    rules.push_back({u"CSignCBDailyMaintenanceTimeFrame"_s,
                     {u"MaintenancePeriod"_s},
                     [](const ResourceForm& form) {
                         const QString start = form.rowTexts.value(u"PMDailyMaintenanceStart"_s);
                         const QString stop = form.rowTexts.value(u"PMDailyMaintenanceStop"_s);
                         // With the box ticked, 00:00 to 24:00 fails because the frame would fill
                         // the day; unticked, the same times pass. The start must come before the
                         // stop either way.
                         const bool wholeDay = form.ticks.value(u"CBDailyMaintenanceTimeFrame"_s) &&
                                               start == u"00:00" && stop == u"24:00";
                         return WeekText::startsBeforeStop(start, stop) && !wholeDay;
                     }});
    rules.push_back(
        {u"CSignCBRemoteNotificationEMail"_s,
         {u"RemoteNotificationEMail"_s},
         [](const ResourceForm& form) {
             // Without the tick, leftover or half-typed mail fields do not matter.
             if (!form.ticks.value(u"CBRemoteNotificationEMail"_s))
                 return true;
             const QString recipients = form.texts.value(u"TFRemoteNotificationEMailRecipients"_s);
             return !recipients.isEmpty() &&
                    !form.texts.value(u"TFRemoteNotificationEMailSubject"_s).isEmpty() &&
                    !form.texts.value(u"TARemoteNotificationEMailMessageBody"_s).isEmpty() &&
                    isAddressList(recipients);
         }});
    rules.push_back(
        {u"CSignCBRemoteNotificationSMS"_s,
         {u"RemoteNotificationSMS"_s},
         [](const ResourceForm& form) {
             return !form.ticks.value(u"CBRemoteNotificationSMS"_s) ||
                    (!form.texts.value(u"TFRemoteNotificationSMSRecipients"_s).isEmpty() &&
                     !form.texts.value(u"TFRemoteNotificationSMSMessage"_s).isEmpty());
         }});
    rules.push_back(
        {u"CSignCBRemoteNotificationURL"_s,
         {u"RemoteNotificationURLAddress"_s, u"RemoteNotificationURLPort"_s},
         [](const ResourceForm& form) {
             return !form.ticks.value(u"CBRemoteNotificationURLAddress"_s) ||
                    (isCallableUrl(form.texts.value(u"TFRemoteNotificationURLAddress"_s)) &&
                     !form.texts.value(u"TFRemoteNotificationURLPort"_s).isEmpty());
         }});
    return rules;
}

const std::vector<Rule>& rules()
{
    // Built once, at the first call, and never changed afterwards, so the span from all() and the
    // pointers from find() stay valid until the program ends.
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
    // Callers must expect null for a sign that has no rule.
    return nullptr;
}

bool allWeekdaysHold(const ResourceForm& form)
{
    for (const QString& day : ResourceFormMapping::dayNames())
        if (!rowHolds(form, day))
            return false;
    return true;
}

bool isOneAddress(const QString& text)
{
    return PreferenceRules::isSingleMailAddress(text);
}

// Follows every possible reading of the text at once, one bit per state, so a single pass without
// backtracking is enough. "a@bc,d@ef" and "a@bc," pass; "a@b" fails because its domain has one
// character, and an empty text fails because it never leaves ItemStart.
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
    unsigned states = ItemStart;
    for (const QChar c : text) {
        // A state survives only if this character leads to it again, so a space or "|" empties the
        // set.
        unsigned next = 0;
        if (c == u'@') {
            if (states & Name)
                next |= AfterAt;
        } else if (c == u',') {
            if (states & Domain2)
                next |= AfterComma;
        } else if (isAddressCharacter(c)) {
            if (states & (ItemStart | Name | AfterComma | Domain2))
                next |= Name; // a name, or the next address right after one
            if (states & AfterAt)
                next |= Domain1;
            // A further domain character keeps this reading beside the new name above. In
            // "a@bcd@ef" the "d" is both, and the second "@" settles it as a name; "a@bc@ef" fails
            // because no name has begun at that "@".
            if (states & (Domain1 | Domain2))
                next |= Domain2;
        }
        states = next;
        // No character can bring an empty set back, so the answer is already known.
        if (!states)
            return false;
    }
    return (states & (Domain2 | AfterComma)) != 0;
}

bool isCallableUrl(const QString& text)
{
    return (SchemeRules::beginsWith(text, SchemeRules::kHttp) ||
            SchemeRules::beginsWith(text, SchemeRules::kHttps)) &&
           text.size() >= 9;
}

} // namespace SignRules
