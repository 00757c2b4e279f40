#pragma once

#include <QString>

// Internationalized domain names as IDNA 2008 has them looked up (UTS #46, nontransitional):
// libidn2 maps a domain (letter case, a soft hyphen, compatibility forms; NFC) and checks it
// (hyphens, joiners, right-to-left labels, disallowed characters, label lengths); an empty label,
// as typed or once mapped, it refuses itself. The one place that calls the library.
namespace DomainNames {

struct Forms
{
    // The domain with its labels in ASCII ("xn--bcher-kva.test"), and the same in Unicode
    // ("bücher.test"): both mapped alike. Empty when it has no valid form.
    QString ascii;
    QString unicode;
    // Why it has no valid form ("a label begins or ends with "-""); empty when it has one.
    QString fault;
};

// A domain that is ASCII is given back as it is, unchecked: ASCII goes everywhere as typed.
Forms lookUp(const QString& domain);

} // namespace DomainNames
