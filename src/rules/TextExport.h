#pragma once

#include <QSaveFile>
#include <QString>

// A text file written piece by piece as UTF-8 without a byte-order mark. An existing file of
// the name is replaced only once the new one is complete; a file that cannot be written raises
// and leaves the old one as it was.
class TextExport
{
public:
    explicit TextExport(const QString& fileName);

    void write(const QString& text);
    // Puts the written file in place.
    void finish();

private:
    [[noreturn]] void fail();

    QSaveFile m_file;
};
