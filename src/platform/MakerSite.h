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
// An address at the maker's domain that takes mail meant for no one in particular.
QString fallbackRecipient();

// The help and support centre.
QUrl helpPage();
// The page where the maker's newsletter is subscribed.
QUrl newsletterPage();
// The product page, which names the latest release.
QUrl productPage();
// The folder from which release packages are downloaded.
QUrl downloadFolder();
// The overview of the maker's software line.
QUrl softwareOverview();
QUrl faqPage();
QUrl homePage();

} // namespace MakerSite
