#include "platform/MakerSite.h"

namespace {

const QString kDefaultAddress = QStringLiteral("https://www.velmoran.com");
QString g_address;

} // namespace

namespace MakerSite {

QString address()
{
    return g_address.isEmpty() ? kDefaultAddress : g_address;
}

void setAddress(const QString& address)
{
    g_address = address;
}

QUrl helpPage()
{
    return QUrl(address() + QStringLiteral("/Assistance/SoftwareCenter/"));
}

} // namespace MakerSite
