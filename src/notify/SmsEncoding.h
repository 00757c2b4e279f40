#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The SMS text in the encoding the gateway expects. The one place where text meets the
// C library's converter.
namespace SmsEncoding {

// The bytes of `text` in the encoding that the preferences store under `storedName` (letter
// case aside), without a byte-order mark; none for a name outside the offered list. A
// character that the encoding lacks becomes "?".
std::optional<QByteArray> convert(const QString& text, const QString& storedName);

// The names the preferences offer, in their order.
const QStringList& names();

} // namespace SmsEncoding
