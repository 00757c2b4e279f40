#pragma once

#include <QString>

namespace MyStaticBasisTools {

// -1 no link; 1 a link (confirmed by a ping when reliable is set); 0 the ping failed.
int NetworkCheck(bool reliable);

QString MakeIdentifier(bool digitsOnly, bool randomOnly, bool addMicroseconds);

// The folder a file dialogue opens in: the remembered one, else the desktop.
QString LastFolderGet();
// Remembers the folder of a chosen file, or a chosen folder itself, for this run.
bool LastFolderRemember(const QString& chosen);

} // namespace MyStaticBasisTools
