#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// Header fields of an HTTP message in the order they were given, with names compared
// without regard to letter case, as HTTP compares them. Names and values are kept as bytes.
class HttpHeaders
{
public:
    using Field = QPair<QByteArray, QByteArray>;

    const QList<Field>& fields() const { return m_fields; }
    bool isEmpty() const { return m_fields.isEmpty(); }

    // Adds a field behind the others, also when one of that name exists.
    void append(const QByteArray& name, const QByteArray& value);
    // Gives the name this one value: the first field of that name keeps its place, further
    // ones go; a new name goes to the end.
    void set(const QByteArray& name, const QByteArray& value);
    void remove(const QByteArray& name);

    bool contains(const QByteArray& name) const;
    // The first value of that name; empty when there is none.
    QByteArray value(const QByteArray& name) const;
    QList<QByteArray> values(const QByteArray& name) const;

    // The last field's value grows by a continuation line.
    void extendLast(const QByteArray& continuation);

private:
    QList<Field> m_fields;
};
