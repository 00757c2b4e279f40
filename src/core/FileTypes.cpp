/*
 * Creates the file types on first request and hands out references to them. Each accessor runs its
 * Init() first, so callers need no set-up order.
 */
#include "core/FileTypes.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {

FileType unicodeText()
{
    return {u"Unicode Text"_s, u".txt;.text"_s, u"TEXT"_s, u"????"_s};
}

// The project and configuration sets own separate objects, although their Unicode text types start
// out equal.
std::unique_ptr<FileType> g_projectText;
std::unique_ptr<FileType> g_configText;
std::unique_ptr<FileType> g_configDatabase;

} // namespace

QString FileType::filter() const
{
    QStringList patterns;
    // ".txt;.text" becomes "*.txt *.text"; empty parts are skipped, so a stray ";" adds no bare
    // "*".
    for (const QString& extension : extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        patterns.append(QLatin1Char('*') + extension);
    return displayName + u" ("_s + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString FileType::primaryExtension() const
{
    // With no ";" in the list, this is the whole text.
    return extensions.section(QLatin1Char(';'), 0, 0);
}

namespace ProjectFileTypes {

// Creates the set once; later calls keep the objects, so callers always get the same ones.
void Init()
{
    if (!g_projectText)
        g_projectText = std::make_unique<FileType>(unicodeText());
}

const FileType& UnicodeText()
{
    Init();
    return *g_projectText;
}

} // namespace ProjectFileTypes

namespace ConfigFileTypes {

void Init()
{
    // Testing one pointer is enough, as both objects are created together here.
    if (g_configText)
        return;
    g_configText = std::make_unique<FileType>(unicodeText());
    g_configDatabase = std::make_unique<FileType>(
        FileType{u"Internal database"_s, u".db"_s, QString(), QString()});
}

const FileType& UnicodeText()
{
    Init();
    return *g_configText;
}

const FileType& InternalDatabase()
{
    Init();
    return *g_configDatabase;
}

} // namespace ConfigFileTypes
