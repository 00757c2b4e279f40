/*
 * Keeps the fields in one list that lookups scan from the front, so repeated fields survive in
 * their order. HttpResponseParser fills it line by line through append and extendLast, then reads
 * the framing fields through values, which shows it every repeat.
 */
#include "platform/HttpHeaders.h"

#include <algorithm>

namespace {

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void HttpHeaders::append(const QByteArray& name, const QByteArray& value)
{
    m_fields.append({name, value});
}

void HttpHeaders::set(const QByteArray& name, const QByteArray& value)
{
    bool placed = false;
    for (qsizetype i = 0; i < m_fields.size();) {
        if (!sameName(m_fields[i].first, name)) {
            ++i;
        } else if (!placed) {
            m_fields[i] = {name, value};
            placed = true;
            ++i;
        } else {
            // The next field moves into slot i, so the index stays; advancing would skip a
            // duplicate right behind this one.
            m_fields.removeAt(i);
        }
    }
    if (!placed)
        append(name, value);
}

void HttpHeaders::remove(const QByteArray& name)
{
    m_fields.removeIf([&name](const Field& field) { return sameName(field.first, name); });
}

bool HttpHeaders::contains(const QByteArray& name) const
{
    return std::any_of(m_fields.cbegin(), m_fields.cend(),
                       [&name](const Field& field) { return sameName(field.first, name); });
}

QByteArray HttpHeaders::value(const QByteArray& name) const
{
    for (const Field& field : m_fields) {
        if (sameName(field.first, name))
            return field.second;
    }
    // A field present with an empty value gives the same result; contains tells the two apart.
    return {};
}

QList<QByteArray> HttpHeaders::values(const QByteArray& name) const
{
    QList<QByteArray> found;
    for (const Field& field : m_fields) {
        if (sameName(field.first, name))
            found.append(field.second);
    }
    return found;
}

void HttpHeaders::extendLast(const QByteArray& continuation)
{
    // A folded line ahead of any field is dropped, as last() needs a non-empty list.
    if (m_fields.isEmpty())
        return;
    QByteArray& value = m_fields.last().second;
    // "a" continued by "b" becomes "a b"; an empty side adds no space.
    if (!value.isEmpty() && !continuation.isEmpty())
        value += ' ';
    value += continuation;
}
