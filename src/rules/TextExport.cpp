/*
 * Writes text through a `QSaveFile`: open in the constructor, any number of `write` calls, then
 * `finish`. Without `finish` the target file stays unchanged.
 */
#include "rules/TextExport.h"

#include "platform/RuntimeError.h"

using namespace Qt::StringLiterals;

TextExport::TextExport(const QString& fileName) : m_file(fileName)
{
    if (!m_file.open(QIODevice::WriteOnly))
        fail();
}

void TextExport::write(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (m_file.write(bytes) != bytes.size())
        fail();
}

void TextExport::finish()
{
    if (!m_file.commit())
        fail();
}

void TextExport::fail()
{
    // Composed before the writing is cancelled, so that it reports the error that led here.
    const QString message =
        u"Cannot write the file \"%1\": %2"_s.arg(m_file.fileName(), m_file.errorString());
    m_file.cancelWriting();
    throw RuntimeError(message);
}
