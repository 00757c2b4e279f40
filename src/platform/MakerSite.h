#pragma once

#include <QString>
#include <QUrl>

// The maker's web site, the one address of it the program knows. Tests point it elsewhere.
namespace MakerSite {

QString address();
void setAddress(const QString& address);

// The maker's company name and web domain, as mails name them.
QString companyName();
QString domain();

// The help and support centre.
QUrl helpPage();

} // namespace MakerSite
