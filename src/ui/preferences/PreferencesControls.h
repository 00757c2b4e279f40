#pragma once

#include "rules/PreferenceRules.h"

#include <QString>
#include <QStringList>

#include <span>

class QPixmap;

// The table behind the preferences window's controls (PreferencesControls.def): one row per
// control, in creation order, with its place, caption, focus order and the rule by which it
// edits its setting; a sign's row names the controls it judges, its rule and its completeness
// entries. The window builds its controls, their live editing and its signs from it.
namespace PreferencesControls {

enum class Kind {
    TabPanel,
    Label,
    Section, // a bold label over a separator line
    Hint,    // grey text of size 11, two lines where it is 30 high
    CheckBox,
    Sign,
    TextField,
    PopupMenu,
    PictureButton,
    RestoreButton,
    Rectangle,
    Line,
    PrintArea
};

// The tab panel's pages by their position from the left, or the window itself. The settings
// model numbers the same pages otherwise, by the names of their captions: see `pages()`.
enum Panel : int { Window = -1, General = 0, Gateways = 1, Global = 2 };

enum Flag : unsigned {
    None = 0,
    Disabled = 1u << 0,
    Ticked = 1u << 1,
    Bold = 1u << 2,
    RowsAtOpen = 1u << 3, // a pop-up whose rows its open handler puts in
    // Switched by a gateway's tick-box: a label is black while any of its gateways is on and
    // grey otherwise; any other control is enabled only while each of its gateways is on.
    MailGateway = 1u << 4,
    SmsGateway = 1u << 5,
};

// How a control edits its setting: each change writes the key at once and judges the signs.
enum class Rule {
    NoRule,
    Tick,     // a check box's state
    Text,     // a field's text as written (a number too: its readers judge it by its range)
    MailText, // a field of the mail gateway: a change also renews its test button
    SmsText,  // a field of the SMS gateway: likewise
    SmsTick,  // a check box of the SMS gateway
    RowIndex, // the chosen row of a pop-up, stored as its position
    Own       // a handler of the window's own
};

using Caption = QString (*)(const QString& language);
using Picture = const QPixmap* (*)();
using Rows = QStringList (*)();

// One page of the tab panel under both of its numberings. The tab panel shows the pages from
// the left as General, Gateways, Global (`Panel` 0, 1, 2); the settings model numbers them by
// their captions' names instead: Tab0 "Global Preferences" (`SayConfiguration::Tab0`), Tab1
// "General Behaviour" (`SayTab1`), Tab2 "Mail && SMS Gateways" (`SayTab2`). That number is the
// digit in front of a completeness entry: "1.<entry>" belongs to General, "2.<entry>" to
// Gateways.
struct Page
{
    Panel panel;
    char digit;
    Caption caption;
};
// The pages in panel order.
std::span<const Page> pages();
// The completeness digit of a panel's page.
char entryDigit(int panel);

// The periods the log period's pop-up offers, one row each in its order: the days stored and
// the row's caption. Each lies inside the setting's range (`Config::rangeOf`).
struct LogPeriodRow
{
    int days;
    Caption caption;
};
std::span<const LogPeriodRow> logPeriods();

struct ControlRow
{
    const char* name;
    Kind kind;
    int panel;
    int left, top, width, height;
    int focus; // the place in its tab's focus order, 0 for none
    Caption caption;
    unsigned flags;
    Picture face;
    int inset;
    Rows rows;
    const QString* setting;
    Rule rule;
    // A sign's row only (VLM_PREFERENCE_SIGN): the controls it judges, separated by blanks;
    // its rule, none for a sign that is always green; and its completeness entries without
    // their page's digit, one per judged control, or none.
    const char* judges = nullptr;
    PreferenceRules::SignRule verdict = nullptr;
    const char* entries = nullptr;
};

// Every control in creation order.
std::span<const ControlRow> all();
// The controls a sign's row judges, by name.
QStringList judged(const ControlRow& sign);
// A sign's completeness entries with their page's digit ("2.SMTPPort"), one per judged control.
QStringList entries(const ControlRow& sign);
// The controls that take the focus, in focus order: the window's own, then each tab's from the
// left one.
QStringList focusOrder();

} // namespace PreferencesControls
