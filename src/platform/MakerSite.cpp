/*
 * Builds the web addresses from one base, which setAddress() can replace while the program runs.
 * Each page function reads the base anew on every call, so a change shows in the next URL. Company
 * name, domain and fallback recipient are constants that do not follow it.
 */
#include "platform/MakerSite.h"

using namespace Qt::StringLiterals;

namespace {

const QString kDefaultAddress = u"https://www.velmoran.com"_s;
const QString kCompanyName = u"VELMORAN SOFTWARE"_s;
const QString kDomain = u"www.velmoran.com"_s;
const QString kFallbackRecipient = u"info@velmoran.com"_s;
QString g_address;

} // namespace

namespace MakerSite {

QString address()
{
    return g_address.isEmpty() ? kDefaultAddress : g_address;
}

void setAddress(const QString& address)
{
    // An empty text brings the default back. The paths appended start with "/", so the base is
    // given without one at its end.
    g_address = address;
}

QString companyName()
{
    return kCompanyName;
}

QString domain()
{
    return kDomain;
}

QString fallbackRecipient()
{
    return kFallbackRecipient;
}

QUrl helpPage()
{
    return QUrl(address() + u"/Assistance/SoftwareCenter/"_s);
}

QUrl newsletterPage()
{
    return QUrl(address() + u"/Newsletter/"_s);
}

QUrl productPage()
{
    return QUrl(address() + u"/Software/Velmoran/"_s);
}

QUrl downloadFolder()
{
    return QUrl(address() + u"/Downloads/Velmoran/"_s);
}

QUrl softwareOverview()
{
    return QUrl(address() + u"/Software/"_s);
}

QUrl faqPage()
{
    return QUrl(address() + u"/Assistance/FAQ/Velmoran/"_s);
}

QUrl homePage()
{
    return QUrl(address() + u"/"_s);
}

} // namespace MakerSite
