#pragma once

#include <QString>

class RecordSet;

namespace GlobalFunctions {

// Replaces the placeholders of a message template with facts about the resource (its row
// `row` in `resource`), its statistics of today and the current time; values are
// URL-encoded when asked. Placeholders it does not know stay as typed.
QString ExpandTemplate(const QString& text, const RecordSet& resource, int row, bool urlEncode);

} // namespace GlobalFunctions
