/*
 * Keeps one table of translated texts for the whole program, which setTranslation() replaces as a
 * whole and lookup() reads, giving the English default for a key it lacks.
 */
#include "platform/LocalisedText.h"

namespace {

QHash<QString, QString>& translation()
{
    static QHash<QString, QString> texts;
    return texts;
}

} // namespace

namespace LocalisedText {

QString lookup(const char* key, const char* englishDefault, const QString& language)
{
    Q_UNUSED(language)
    const auto& texts = translation();
    if (!texts.isEmpty()) {
        const auto found = texts.constFind(QString::fromUtf8(key));
        if (found != texts.constEnd())
            return found.value();
    }
    return QString::fromUtf8(englishDefault);
}

void setTranslation(const QHash<QString, QString>& texts)
{
    translation() = texts;
}

} // namespace LocalisedText
