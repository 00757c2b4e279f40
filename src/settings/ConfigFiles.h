#pragma once

#include <QString>

// The configuration as files: the text sheet of the stored settings, and the export and import
// of the settings database. Failures are logged with the error window (the settings store's
// error form); the settings database is never left half-replaced.
namespace MyIdentity {

// "Velmoran | VLM1983", the sheet's headline, an empty line, then one "key: value" line per
// stored setting in ascending key order; every line ends with a line end.
QString ConfigSheetText();

// Writes the sheet as UTF-8 into the file, replacing it whole. Raises when it cannot.
void ConfigWriteSheet(const QString& file);

// True when the file opens with the built-in key and its settings say they are Velmoran's.
bool ConfigIsAuthentic(const QString& file);

// Copies the stored settings database to the file. Refuses the settings database itself.
bool ConfigExportTo(const QString& file);

enum class ImportResult { Loaded, NotAuthentic, Failed };
// Replaces the settings database by an authentic file and loads it over the settings in memory.
ImportResult ConfigImportFrom(const QString& file);

} // namespace MyIdentity
