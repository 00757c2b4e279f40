#pragma once

#include <QString>
#include <QStringList>

// A file type as the save and open dialogues use it: a display name, extensions with their
// leading dot separated by ";", and the classic Mac type and creator codes.
struct FileType
{
    QString displayName;
    QString extensions;
    QString macType;
    QString macCreator;

    // The filter of a file dialogue, as "Unicode Text (*.txt *.text)".
    QString filter() const;
    // The first extension, with its dot.
    QString primaryExtension() const;
};

// The file types of the statistics windows' save dialogues.
namespace ProjectFileTypes {

void Init();
const FileType& UnicodeText();

} // namespace ProjectFileTypes

// The file types of the configuration files and of the health report's save dialogues.
namespace ConfigFileTypes {

void Init();
const FileType& UnicodeText();
const FileType& InternalDatabase();

} // namespace ConfigFileTypes
