/*
 * Holds the static description of the preferences window's controls and answers questions about
 * it. The control table is produced by including a list of macro calls, and the functions below
 * hand it out whole or derive name lists, completeness keys and the focus order from it. Nothing
 * here changes at run time, so spans and row pointers stay valid for the whole program.
 */
#include "ui/preferences/PreferencesControls.h"

#include "settings/ConfigKeys.h"
#include "texts/Texts.h"
#include "ui/resources/ProjectResources.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace PreferencesControls {

namespace {

using Say = WManageConfigurationTexts;

// Unscoped names for the scoped enumerators, here and for the rules below, so that the macro rows
// of the control table can name them without a qualifier.
constexpr Kind TabPanel = Kind::TabPanel;
constexpr Kind Label = Kind::Label;
constexpr Kind Section = Kind::Section;
constexpr Kind Hint = Kind::Hint;
constexpr Kind CheckBox = Kind::CheckBox;
constexpr Kind Sign = Kind::Sign;
constexpr Kind TextField = Kind::TextField;
constexpr Kind PopupMenu = Kind::PopupMenu;
constexpr Kind PictureButton = Kind::PictureButton;
constexpr Kind RestoreButton = Kind::RestoreButton;
constexpr Kind Rectangle = Kind::Rectangle;
constexpr Kind Line = Kind::Line;
constexpr Kind PrintArea = Kind::PrintArea;

constexpr Rule NoRule = Rule::NoRule;
constexpr Rule Tick = Rule::Tick;
constexpr Rule Text = Rule::Text;
constexpr Rule MailText = Rule::MailText;
constexpr Rule SmsText = Rule::SmsText;
constexpr Rule SmsTick = Rule::SmsTick;
constexpr Rule RowIndex = Rule::RowIndex;
constexpr Rule Own = Rule::Own;

// The rows of the pop-ups.
QStringList backupIntervals()
{
    return {Say::SayDisableBackups(), Say::Say1Day(), Say::Say7Days(), Say::Say14Days(),
            Say::Say30Days()};
}

QStringList smtpMethods()
{
    return {Say::SayNormal(), Say::SaySecure1(), Say::SaySecure2(), Say::SaySecure3(),
            Say::SaySecure4()};
}

// The order is that of the pop-up's rows, so a row's position is also its index here.
const LogPeriodRow kLogPeriods[] = {
    {30, &Say::Say30Days},
    {90, &Say::Say90Days},
    {180, &Say::Say180Days},
    {365, &Say::Say365Days},
};

QStringList logPeriodRows()
{
    // Built from the table that logPeriods() returns, so both agree by position: row 2 is 180 days
    // in either.
    QStringList rows;
    for (const LogPeriodRow& period : kLogPeriods)
        rows.append(period.caption(QString()));
    return rows;
}

QStringList windowStates()
{
    return {Say::SayShowMainWindow(), Say::SayHideMainWindow()};
}

QStringList encodings()
{
    return {u"UTF-8"_s,
            u"UTF-16LE"_s,
            u"UTF-16BE"_s,
            u"UTF-32LE"_s,
            u"UTF-32BE"_s,
            u"Latin-1 (ISO 8859-1)"_s,
            u"Latin-2 (ISO 8859-2)"_s,
            u"Latin-3 (ISO 8859-3)"_s,
            u"Latin-4 (ISO 8859-4)"_s,
            u"Latin-5 (ISO 8859-9)"_s,
            u"Latin-6 (ISO 8859-10)"_s,
            u"Latin-7 (ISO 8859-13)"_s,
            u"Latin-8 (ISO 8859-14)"_s,
            u"Latin-9 (ISO 8859-15)"_s};
}

QStringList smsMethods()
{
    return {u"HTTP"_s, u"HTTPS (SSL 2/3)"_s, u"HTTPS (TLS 1)"_s, u"HTTPS (TLS 1.1)"_s,
            u"HTTPS (TLS 1.2)"_s};
}

QStringList urlMethods()
{
    // Lacks the plain HTTP row of smsMethods(), so positions differ by one: TLS 1.2 is row 3 here
    // but row 4 there.
    return {u"HTTPS (SSL 2/3)"_s, u"HTTPS (TLS 1)"_s, u"HTTPS (TLS 1.1)"_s, u"HTTPS (TLS 1.2)"_s};
}

using namespace PreferenceRules;

// Each macro call in the included list becomes one row, its name turned into a string; the first
// macro ignores its cls argument. A sign always gets a size of 40 by 20, focus 0 and no setting,
// and only its macro fills the last three fields. Argument order must match the fields of
// ControlRow, since the rows are initialised by position.
const ControlRow kControlRows[] = {
#define VLM_PREFERENCE(cls, name, kind, panel, left, top, width, height, focus, caption, flags,    \
                       face, inset, rows, setting, rule)                                           \
    ControlRow{#name,   kind,  panel, left,  top,  width,   height, focus,                         \
               caption, flags, face,  inset, rows, setting, rule},
#define VLM_PREFERENCE_SIGN(name, panel, left, top, judges, verdict, entries)                      \
    ControlRow{#name, Sign,    panel, left,    top,     40,     20,     0,       nullptr,          \
               None,  nullptr, 0,     nullptr, nullptr, NoRule, judges, verdict, entries},
#include "ui/preferences/PreferencesControls.def"
#undef VLM_PREFERENCE_SIGN
#undef VLM_PREFERENCE
};

// The digit is not the position: the leftmost page has '1' and the last one '0'. Code that needs
// the digit has to look it up through entryDigit().
const Page kPages[] = {
    {General, '1', &Say::SayTab1},
    {Gateways, '2', &Say::SayTab2},
    {Global, '0', &SayConfiguration::Tab0},
};

QStringList words(const char* list)
{
    // A null list gives an empty result, and repeated blanks produce no empty names.
    return list ? QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts) : QStringList();
}

} // namespace

std::span<const ControlRow> all()
{
    return kControlRows;
}

std::span<const Page> pages()
{
    return kPages;
}

char entryDigit(int panel)
{
    for (const Page& page : kPages)
        if (page.panel == panel)
            return page.digit;
    // Reached for the window itself (-1), which is no page of the tab panel.
    return '?';
}

std::span<const LogPeriodRow> logPeriods()
{
    return kLogPeriods;
}

QStringList judged(const ControlRow& sign)
{
    return words(sign.judges);
}

QStringList entries(const ControlRow& sign)
{
    QStringList keys;
    // For a sign on the Gateways page, digit '2' and the word "SMTPPort" give "2.SMTPPort". The
    // order of the words is kept, so that keys can be paired with judged() by position.
    for (const QString& entry : words(sign.entries))
        keys.append(QString(QLatin1Char(entryDigit(sign.panel))) + u'.' + entry);
    return keys;
}

QStringList focusOrder()
{
    std::vector<const ControlRow*> taking;
    // A focus of 0 means the control is left out of the order.
    for (const ControlRow& row : kControlRows)
        if (row.focus > 0)
            taking.push_back(&row);
    // Panel comes first, then focus number: the window's controls (-1) precede those of General
    // (0), and panel 0 with focus 9 precedes panel 1 with focus 1. Being stable, the sort leaves
    // rows with equal numbers in creation order.
    std::stable_sort(taking.begin(), taking.end(), [](const ControlRow* a, const ControlRow* b) {
        return a->panel != b->panel ? a->panel < b->panel : a->focus < b->focus;
    });
    QStringList names;
    for (const ControlRow* row : taking)
        names.append(QString::fromLatin1(row->name));
    return names;
}

} // namespace PreferencesControls
