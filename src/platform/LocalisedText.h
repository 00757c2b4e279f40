#pragma once

#include <QHash>
#include <QString>

// Lookup of a named text by its key ("Owner.Name"), falling back to the English default.
namespace LocalisedText {

QString lookup(const char* key, const char* englishDefault, const QString& language = QString());

// A translation for the running language: key to text. Set before any lookup; empty clears it.
void setTranslation(const QHash<QString, QString>& texts);

} // namespace LocalisedText
