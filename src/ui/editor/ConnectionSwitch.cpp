/*
 * Carries a change of connection type through the form. The new type is mapped to a branch, the
 * branch and the previous type select one column of a constant table, and that column is walked
 * from top to bottom, setting label colour, value and enabled state on the widgets found by object
 * name. Values that depend on the branch or on the text already present, such as the address
 * scheme, are worked out during the walk. The window's remembered type must still be the old one
 * while this runs, because comparing old and new decides between a full reset and the gentler
 * switch within a family.
 */
#include "ui/editor/ConnectionSwitch.h"

#include "rules/Palette.h"
#include "rules/SchemeRules.h"
#include "ui/controls/TextColour.h"
#include "ui/editor/WManageResource.h"

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QTextEdit>
#include <QWidget>

#include <array>

using namespace Qt::StringLiterals;

namespace ConnectionSwitch {

namespace {

// Untouched comes first in the three enums and is the default in Cell, so a cell names just the
// things it changes.
enum class Colour : quint8 { Untouched, Black, Grey };
// Text and Row take their data from the cell. OwnScheme and OwnPort take it from the facts of the
// new branch, which lets the single within-family column serve several branches: the same port
// cell gives 80 for Http and 443 for Https. StripScheme works on the text already in the field.
enum class Value : quint8 { Untouched, Kept, Text, Row, On, Off, StripScheme, OwnScheme, OwnPort };
enum class State : quint8 { Untouched, Enabled, Disabled };

// What one branch does to one control: its label colour, then its value, then its state.
struct Cell
{
    Colour colour = Colour::Untouched;
    Value value = Value::Untouched;
    // Read for Value::Text alone, as row is for Value::Row. The cell stores the bare pointer, so
    // the text must outlive the table; string literals do.
    const char* text = "";
    int row = 0;
    State state = State::Untouched;
};

// Short names for the table. They are enabled states and not ticks: tick(true, off) is a box that
// is ticked and disabled.
constexpr State on = State::Enabled;
constexpr State off = State::Disabled;

constexpr Cell black{.colour = Colour::Black};
constexpr Cell grey{.colour = Colour::Grey};
constexpr Cell untouched{};
// Without a second argument the enabled state stays as it is, so text("2000") changes the timeout
// and nothing else, while text("", off) empties the field and disables it.
constexpr Cell text(const char* value, State state = State::Untouched)
{
    return {.value = Value::Text, .text = value, .state = state};
}
constexpr Cell row(int index, State state)
{
    return {.value = Value::Row, .row = index, .state = state};
}
constexpr Cell tick(bool ticked, State state)
{
    return {.value = ticked ? Value::On : Value::Off, .state = state};
}
// Sets the state and leaves the entry alone. Switching from HTTP to TCP therefore keeps the port
// that was in the field, and coming from Ping, which clears it, the field is enabled but still
// empty.
constexpr Cell kept(State state)
{
    return {.value = Value::Kept, .state = state};
}
// These three carry no state, so the address and the port field stay enabled or disabled as they
// were.
constexpr Cell strip{.value = Value::StripScheme};
constexpr Cell scheme{.value = Value::OwnScheme};
constexpr Cell port{.value = Value::OwnPort};

constexpr const char* kHeaders =
    "Accept=*/*\nAccept-Language=de,en\nUser-Agent=Velmoran\nConnection=close";

// Columns 0 to 7 are indexed by the numeric value of Branch and column 8 is the shared one. The
// order of the enum, of the cells in every line and of kBranches must therefore change together.
constexpr int kColumns = 9; // the eight branches' full resets, then the switch within a family
constexpr int kWithinFamily = 8;

// One control with its nine cells. The lines are applied in table order, and controlNames()
// reports them in that order too.
struct Line
{
    const char* control;
    // A line with fewer than nine cells would still compile: the remaining ones become untouched,
    // and the cells after a gap would slide into the wrong branch.
    std::array<Cell, kColumns> cells;
    // The next line's value is set before this line's state (the two authentication fields).
    bool stateAfterNext = false;
};

// clang-format off
const std::array<Line, 44> kTable = {{
    //                                       Ping                TCP                 HTTP                    HTTPS                    POP3                 POP3S                SMTP                 SMTPS                within a family
    {"LTFPort",                             {grey,               black,              black,                  black,                   black,               black,               black,               black,               untouched}},
    {"TFPort",                              {text("", off),      kept(on),           text("80", on),         text("443", on),         text("110", on),     text("995", on),     text("25", on),      text("587", on),     port}},
    {"LPage2Headline1",                     {grey,               black,              grey,                   grey,                    grey,                grey,                grey,                grey,                untouched}},
    {"LTATCPRequestData",                   {grey,               black,              grey,                   grey,                    grey,                grey,                grey,                grey,                untouched}},
    {"TATCPRequestData",                    {text("", off),      text("", on),       text("", off),          text("", off),           text("", off),       text("", off),       text("", off),       text("", off),       untouched}},
    {"LPMTCPLineEndingsType",               {grey,               black,              grey,                   grey,                    grey,                grey,                grey,                grey,                untouched}},
    {"PMTCPLineEndingsType",                {row(0, off),        row(0, on),         row(0, off),            row(0, off),             row(0, off),         row(0, off),         row(0, off),         row(0, off),         untouched}},
    {"LPMTCPMaxResponseSize",               {grey,               black,              grey,                   grey,                    grey,                grey,                grey,                grey,                untouched}},
    {"PMTCPMaxResponseSize",                {row(0, off),        row(0, on),         row(0, off),            row(0, off),             row(0, off),         row(0, off),         row(0, off),         row(0, off),         untouched}},
    {"LTFTCPSearchResponseData",            {grey,               black,              grey,                   grey,                    grey,                grey,                grey,                grey,                untouched}},
    {"TFTCPSearchResponseData",             {text("", off),      text("", on),       text("", off),          text("", off),           text("", off),       text("", off),       text("", off),       text("", off),       untouched}},
    {"CBTCPSearchResponseDataEnableRegEx",  {kept(off),          kept(on),           kept(off),              kept(off),               kept(off),           kept(off),           kept(off),           kept(off),           untouched}},
    {"LPage3Headline1",                     {grey,               grey,               black,                  black,                   grey,                grey,                grey,                grey,                untouched}},
    {"LTAHTTPRequestHeader",                {grey,               grey,               black,                  black,                   grey,                grey,                grey,                grey,                untouched}},
    {"TAHTTPRequestHeader",                 {text("", off),      text("", off),      text(kHeaders, on),     text(kHeaders, on),      text("", off),       text("", off),       text("", off),       text("", off),       untouched}},
    {"RBGetHTTPRequestData",                {tick(true, off),    tick(true, off),    tick(true, on),         tick(true, on),          tick(true, off),     tick(true, off),     tick(true, off),     tick(true, off),     untouched}},
    {"RBPostHTTPRequestData",               {tick(false, off),   tick(false, off),   tick(false, on),        tick(false, on),         tick(false, off),    tick(false, off),    tick(false, off),    tick(false, off),    untouched}},
    {"LTAHTTPRequestData",                  {grey,               grey,               black,                  black,                   grey,                grey,                grey,                grey,                untouched}},
    {"TAHTTPRequestData",                   {text("", off),      text("", off),      text("", on),           text("", on),            text("", off),       text("", off),       text("", off),       text("", off),       untouched}},
    {"LHTTPAuthentication",                 {grey,               grey,               black,                  black,                   grey,                grey,                grey,                grey,                untouched}},
    {"TFHTTPAuthenticationUser",            {text("", off),      text("", off),      text("", on),           text("", on),            text("", off),       text("", off),       text("", off),       text("", off),       untouched}, true},
    {"TFHTTPAuthenticationPassword",        {text("", off),      text("", off),      text("", on),           text("", on),            text("", off),       text("", off),       text("", off),       text("", off),       untouched}},
    {"LTFRequiredHTTPStatusCode",           {grey,               grey,               black,                  black,                   grey,                grey,                grey,                grey,                untouched}},
    {"TFRequiredHTTPStatusCode",            {text("", off),      text("", off),      text("", on),           text("", on),            text("", off),       text("", off),       text("", off),       text("", off),       untouched}},
    {"LPMHTTPMaxResponseSize",              {grey,               grey,               black,                  black,                   grey,                grey,                grey,                grey,                untouched}},
    {"PMHTTPMaxResponseSize",               {row(1, off),        row(1, off),        row(1, on),             row(1, on),              row(1, off),         row(1, off),         row(1, off),         row(1, off),         untouched}},
    {"LTFHTTPSearchResponseData",           {grey,               grey,               black,                  black,                   grey,                grey,                grey,                grey,                untouched}},
    {"TFHTTPSearchResponseData",            {text("", off),      text("", off),      text("", on),           text("", on),            text("", off),       text("", off),       text("", off),       text("", off),       untouched}},
    {"CBHTTPSearchResponseDataEnableRegEx", {tick(true, off),    tick(false, off),   tick(true, on),         tick(true, on),          tick(true, off),     tick(true, off),     tick(true, off),     tick(true, off),     untouched}},
    {"LPage3Headline2",                     {grey,               grey,               grey,                   grey,                    black,               black,               black,               black,               untouched}},
    {"LTFMailAccountUserName",              {grey,               grey,               grey,                   grey,                    black,               black,               black,               black,               untouched}},
    {"TFMailAccountUserName",               {text("", off),      text("", off),      text("", off),          text("", off),           text("", on),        text("", on),        text("", on),        text("", on),        untouched}},
    {"LTFMailAccountPassword",              {grey,               grey,               grey,                   grey,                    black,               black,               black,               black,               untouched}},
    {"TFMailAccountPassword",               {text("", off),      text("", off),      text("", off),          text("", off),           text("", on),        text("", on),        text("", on),        text("", on),        untouched}},
    {"LTFTestMailSender",                   {grey,               grey,               grey,                   grey,                    grey,                grey,                black,               black,               untouched}},
    {"TFTestMailSender",                    {text("", off),      text("", off),      text("", off),          text("", off),           text("", off),       text("", off),       text("", on),        text("", on),        untouched}},
    {"LTFTestMailRecipient",                {grey,               grey,               grey,                   grey,                    grey,                grey,                black,               black,               untouched}},
    {"TFTestMailRecipient",                 {text("", off),      text("", off),      text("", off),          text("", off),           text("", off),       text("", off),       text("", on),        text("", on),        untouched}},
    {"LTestMail",                           {grey,               grey,               grey,                   grey,                    grey,                grey,                black,               black,               untouched}},
    {"TFTestMailSubject",                   {text("", off),      text("", off),      text("", off),          text("", off),           text("", off),       text("", off),       text("", on),        text("", on),        untouched}},
    {"TATestMailBody",                      {text("", off),      text("", off),      text("", off),          text("", off),           text("", off),       text("", off),       text("", on),        text("", on),        untouched}},
    {"LTFTimeout",                          {black,              black,              black,                  black,                   black,               black,               black,               black,               untouched}},
    {"TFTimeout",                           {text("2000"),       text("30000"),      text("30000"),          text("30000"),           text("30000"),       text("30000"),       text("30000"),       text("30000"),       untouched}},
    {"TFAddress",                           {strip,              strip,              scheme,                 scheme,                  strip,               strip,               strip,               strip,               scheme}},
}};
// clang-format on

struct BranchFacts
{
    Branch branch;
    QStringView family; // empty: a family of its own
    // The TFPort line of the table repeats these numbers for the full resets, while this copy
    // serves defaultPort() and the switch within a family. A changed port has to be changed in
    // both places.
    const char* port;
    QStringView scheme; // empty: none of its own
    // The scheme of the family's other branch, handed to applyScheme() together with the branch's
    // own: for Https the own scheme is kHttps and the other kHttp.
    QStringView otherScheme;
};

// The rows stand in the order of the Branch enum because factsOf() uses the enum value as the
// index. A row in another place would give a branch the port and scheme of its neighbour.
const std::array<BranchFacts, 8> kBranches = {{
    {Branch::Ping, u"", "", u"", u""},
    {Branch::Tcp, u"", "", u"", u""},
    {Branch::Http, u"HTTP", "80", SchemeRules::kHttp, SchemeRules::kHttps},
    {Branch::Https, u"HTTP", "443", SchemeRules::kHttps, SchemeRules::kHttp},
    {Branch::Pop3, u"POP3", "110", u"", u""},
    {Branch::Pop3s, u"POP3", "995", u"", u""},
    {Branch::Smtp, u"SMTP", "25", u"", u""},
    {Branch::Smtps, u"SMTP", "587", u"", u""},
}};

// Ping is row 0 and Smtps row 7. at() throws for a value beyond the table instead of reading past
// its end.
const BranchFacts& factsOf(Branch branch)
{
    return kBranches.at(static_cast<size_t>(branch));
}

// Gives an empty text for a control that is neither a line edit nor a text edit, and for null,
// since qobject_cast passes null through.
QString textOf(QWidget* control)
{
    if (auto* field = qobject_cast<QLineEdit*>(control))
        return field->text();
    if (auto* area = qobject_cast<QTextEdit*>(control))
        return area->toPlainText();
    return {};
}

// Leaves a control of any other kind as it is. Text areas get plain text, so characters such as
// "<" in an entry are not taken as markup.
void setText(QWidget* control, const QString& text)
{
    if (auto* field = qobject_cast<QLineEdit*>(control))
        field->setText(text);
    else if (auto* area = qobject_cast<QTextEdit*>(control))
        area->setPlainText(text);
}

// The cell says what to set and the control's class decides whether it can be: a cell that does
// not fit its control has no effect and reports nothing. A new table line therefore needs a cell
// kind that matches its widget.
void setValue(QWidget* control, const Cell& cell, const BranchFacts& facts)
{
    switch (cell.value) {
    // Both leave the value alone; Kept shows in the table that the entry is meant to survive while
    // its state changes.
    case Value::Untouched:
    case Value::Kept:
        break;
    case Value::Text:
        setText(control, QString::fromUtf8(cell.text));
        break;
    case Value::Row:
        if (auto* menu = qobject_cast<QComboBox*>(control))
            menu->setCurrentIndex(cell.row);
        break;
    // QAbstractButton is the common base of check boxes and radio buttons, so one case covers
    // both.
    case Value::On:
    case Value::Off:
        if (auto* box = qobject_cast<QAbstractButton*>(control))
            box->setChecked(cell.value == Value::On);
        break;
    case Value::StripScheme:
        setText(control, SchemeRules::stripScheme(textOf(control)));
        break;
    // The POP3 and SMTP branches have no scheme, so a switch from POP3 to POP3S leaves the address
    // exactly as entered. Between the HTTP branches the new scheme is applied to the present
    // address, and a full reset to HTTP or HTTPS does the same.
    case Value::OwnScheme:
        if (!facts.scheme.isEmpty())
            setText(control,
                    SchemeRules::applyScheme(textOf(control), facts.scheme, facts.otherScheme));
        break;
    // Reached through the within-family column: going from POP3 to POP3S writes 995 over whatever
    // port was in the field, although the other entries are kept.
    case Value::OwnPort:
        setText(control, QString::fromLatin1(facts.port));
        break;
    }
}

void setState(QWidget* control, State state)
{
    if (state != State::Untouched)
        control->setEnabled(state == State::Enabled);
}

} // namespace

// The whole text must match, apart from letter case. "https (tls 1.2)" gives Https, whereas
// "HTTPS" without its version part gives no branch. A text added to the menu needs a row here, or
// selecting it leaves the form unchanged.
std::optional<Branch> branchOf(const QString& connectionType)
{
    // Several protocol versions share a branch, so changing from "HTTPS (TLS 1.1)" to "HTTPS (TLS
    // 1.2)" counts as a switch within the HTTP family.
    static const std::array<std::pair<const char16_t*, Branch>, 17> rows = {{
        {u"Ping (ICMP 8)", Branch::Ping},
        {u"TCP", Branch::Tcp},
        {u"HTTP", Branch::Http},
        {u"HTTPS (SSL 2/3)", Branch::Https},
        {u"HTTPS (TLS 1)", Branch::Https},
        {u"HTTPS (TLS 1.1)", Branch::Https},
        {u"HTTPS (TLS 1.2)", Branch::Https},
        {u"POP3", Branch::Pop3},
        {u"POP3S (SSL 2/3)", Branch::Pop3s},
        {u"POP3S (TLS 1)", Branch::Pop3s},
        {u"POP3S (TLS 1.1)", Branch::Pop3s},
        {u"POP3S (TLS 1.2)", Branch::Pop3s},
        {u"SMTP", Branch::Smtp},
        {u"SMTPS (SSL 2/3)", Branch::Smtps},
        {u"SMTPS (TLS 1)", Branch::Smtps},
        {u"SMTPS (TLS 1.1)", Branch::Smtps},
        {u"SMTPS (TLS 1.2)", Branch::Smtps},
    }};
    for (const auto& [text, branch] : rows) {
        if (connectionType.compare(QStringView(text), Qt::CaseInsensitive) == 0)
            return branch;
    }
    return std::nullopt;
}

QString defaultPort(Branch branch)
{
    return QString::fromLatin1(factsOf(branch).port);
}

// Ping and TCP have an empty family and are turned down before the comparison, so choosing them
// leads to the full reset whatever came before, even the same type again.
bool isWithinFamily(Branch branch, const QString& previousType)
{
    const QStringView family = factsOf(branch).family;
    return !family.isEmpty() && SchemeRules::sameFamily(previousType, family);
}

QStringList controlNames()
{
    QStringList names;
    for (const Line& line : kTable)
        names.append(QString::fromLatin1(line.control));
    return names;
}

// Needs a valid form. The previous type matters just for the choice of column; the branch, port
// and scheme come from the new type.
void apply(QWidget* form, const QString& newType, const QString& previousType)
{
    // Checked before any control is touched, so an unknown text cannot leave the form half
    // switched.
    const std::optional<Branch> branch = branchOf(newType);
    if (!branch)
        return;
    const BranchFacts& facts = factsOf(*branch);
    // From "HTTP" to "HTTPS (TLS 1)" the family matches and column 8 is used: the port becomes
    // 443, the address gets its scheme, and request data and search text stay. From "TCP" to the
    // same type it is column 3, which resets the HTTP fields and clears and disables the TCP ones.
    const size_t column =
        isWithinFamily(*branch, previousType) ? kWithinFamily : static_cast<size_t>(*branch);

    // Holds the one control whose state is waiting for the next line's value, together with that
    // state. A null pointer means nothing is waiting.
    QWidget* deferred = nullptr;
    State deferredState = State::Untouched;
    for (const Line& line : kTable) {
        // The search covers children at any depth and depends on the object names, so renaming a
        // control without its table line takes it out of the switch without an error.
        auto* control = form->findChild<QWidget*>(QString::fromLatin1(line.control));
        // A form may hold just some of the controls. A skipped line does not release a waiting
        // state, which is then applied at the next line whose control is found.
        if (control == nullptr)
            continue;
        const Cell& cell = line.cells.at(column);
        if (cell.colour != Colour::Untouched)
            paintLabel(control, cell.colour == Colour::Black);
        // The value goes in before the state, so code reacting to the control's change signal
        // still sees it enabled or disabled as it was before the switch.
        setValue(control, cell, facts);
        // Stands between this line's value and this line's state. For the authentication fields
        // the resulting order is user value, password value, user state, password state. Clearing
        // the pointer makes sure the waiting state is applied once.
        if (deferred != nullptr) {
            setState(deferred, deferredState);
            deferred = nullptr;
        }
        // Comes after the release above; the other way round, a state set aside here would be
        // applied at once and the delay lost.
        if (line.stateAfterNext) {
            deferred = control;
            deferredState = cell.state;
        } else {
            setState(control, cell.state);
        }
    }
}

// Expects the menu to show the new type already while CurrentConnectionType still holds the old
// one.
void run(WManageResource& window)
{
    // Has to run before the next statement. With the new type already stored, it would be compared
    // with itself, and a change from TCP to HTTP would pass for one within the family and skip the
    // full reset.
    apply(&window, window.PMConnectionType()->currentText(), window.CurrentConnectionType);
    // Stored even if the text has no branch and apply() changed nothing, so the next switch is
    // then judged against that text.
    window.CurrentConnectionType = window.PMConnectionType()->currentText();
    window.FlagUnsavedModifications = true;
    // Judged last, when the new values, the enabled states and the current type are all in place;
    // earlier, a sign could show a verdict on the old type.
    for (const char* sign :
         {"CSignPMConnectionType", "CSignTFPort", "CSignTAHTTPRequestData",
          "CSignTFMailAccountUserName", "CSignTFMailAccountPassword", "CSignTFTestMailSender",
          "CSignTFTestMailRecipient", "CSignTFHTTPSearchResponseData"})
        window.refreshSign(QString::fromLatin1(sign));
}

// Changes the colour and not the enabled state of the label. The matching field gets its state
// from its own table line, so the two lines must agree in each column.
void paintLabel(QWidget* label, bool inUse)
{
    setTextColour(label, inUse ? Palette::black : Palette::greyText);
}

} // namespace ConnectionSwitch
