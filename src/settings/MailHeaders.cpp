#include "settings/MailHeaders.h"

#include "platform/EmailMessage.h"
#include "platform/MakerSite.h"
#include "settings/MyStaticBasisTools.h"

using namespace Qt::StringLiterals;

namespace MailHeaders {

QString messageId(const QString& sender)
{
    const qsizetype at = sender.indexOf(QLatin1Char('@'));
    QString tail = (at < 0 ? sender : sender.mid(at)) + QLatin1Char('>');
    // A sender written as "Name <address>" already brings its closing bracket.
    const qsizetype doubled = tail.indexOf(u">>"_s);
    if (doubled >= 0)
        tail.replace(doubled, 2, QLatin1Char('>'));
    return QLatin1Char('<') + MyStaticBasisTools::MakeIdentifier(true, false, false) + tail;
}

QString mailer()
{
    return u"Velmoran | "_s + MakerSite::companyName() + u" - "_s + MakerSite::domain();
}

QString encodeSubject(const QString& subject)
{
    QString encoded;
    for (const char32_t codePoint : subject.toUcs4()) {
        const QString character = QString::fromUcs4(&codePoint, 1);
        if (codePoint < 128)
            encoded += character;
        else
            encoded +=
                u"=?UTF-8?B?"_s + QString::fromLatin1(character.toUtf8().toBase64()) + u"?="_s;
    }
    return encoded;
}

void appendIdentity(EmailMessage& message)
{
    message.appendHeader(u"Message-ID"_s, messageId(message.fromAddress()));
    message.appendHeader(u"X-Mailer"_s, mailer());
}

} // namespace MailHeaders
