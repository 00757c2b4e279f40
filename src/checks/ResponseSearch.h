#pragma once

#include <QByteArray>
#include <QString>

// Looks for the expected text in everything a server has answered so far, as plain text
// (case-sensitive, character for character) or as a regular expression.
namespace ResponseSearch {

enum class Outcome { Found, NotFound, InvalidPattern };

Outcome find(const QByteArray& response, const QString& searchText, bool regularExpression);

} // namespace ResponseSearch
