#include "checks/ResponseSearch.h"

#include <QRegularExpression>

namespace ResponseSearch {

Outcome find(const QByteArray& response, const QString& searchText, bool regularExpression)
{
    if (!regularExpression)
        return response.contains(searchText.toUtf8()) ? Outcome::Found : Outcome::NotFound;
    const QRegularExpression pattern(searchText);
    if (!pattern.isValid())
        return Outcome::InvalidPattern;
    // Bytes that are not UTF-8 become replacement characters and match nothing typed.
    return pattern.match(QString::fromUtf8(response)).hasMatch() ? Outcome::Found
                                                                 : Outcome::NotFound;
}

} // namespace ResponseSearch
