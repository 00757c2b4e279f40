#pragma once

#include <QString>

#include <optional>

class QWidget;
class WManageResource;

// How the editor's form follows its connection type: one table of the 44 type-dependent
// controls with a cell per branch (the full reset of each of the eight branches, and the
// switch within a family), applied to the controls found by their object names.
namespace ConnectionSwitch {

enum class Branch { Ping, Tcp, Http, Https, Pop3, Pop3s, Smtp, Smtps };

// The branch of a connection-type text (letter case ignored); none for any other text.
std::optional<Branch> branchOf(const QString& connectionType);

// The port the branch puts into the port field; empty for "Ping (ICMP 8)" and "TCP".
QString defaultPort(Branch branch);

// True when the branch keeps the user's entries because the previous type was of the same
// family ("HTTP", "POP3" or "SMTP", by the first four characters).
bool isWithinFamily(Branch branch, const QString& previousType);

// The object names of the 44 controls, in the order the switch sets them.
QStringList controlNames();

// Brings the controls below `form` in line with `newType`, `previousType` being the type
// applied before. A text of no branch changes nothing. Every value set raises the
// control's own change signal, as an edit by the user would.
void apply(QWidget* form, const QString& newType, const QString& previousType);

// The change rule of the window's connection-type menu: the switch for the selected type,
// then the type remembered as the window's current one, the form marked modified and the
// signs that depend on the type judged again.
void run(WManageResource& window);

// A label's text colour: black while its field is in use, grey while it is not.
void paintLabel(QWidget* label, bool inUse);

} // namespace ConnectionSwitch
