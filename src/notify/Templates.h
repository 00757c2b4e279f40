#pragma once

#include <QString>
#include <QStringList>

class RecordSet;

namespace GlobalFunctions {

// Replaces the placeholders of a message template ("<.Port>" and the other 42) with facts
// about the resource (its row `row` in `resource`), its statistics of today and the current
// time; values are URL-encoded when asked. The template is scanned once: an inserted value
// is never searched again, so a value that holds placeholder text cannot pull another
// value (a password, say) into the message. A placeholder with an empty value disappears,
// together with one blank when it stands between two; one with no value at all, and any
// unknown text of the same shape, stays as typed.
QString ExpandTemplate(const QString& text, const RecordSet& resource, int row, bool urlEncode);

// The placeholders of group 1 to 8 in the editor's order; none for any other number.
QStringList PlaceholderGroup(int group);

} // namespace GlobalFunctions
