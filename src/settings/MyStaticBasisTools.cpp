/*
 * Answers whether the network can be used, builds identifiers from the time and a random number,
 * and keeps the folder that file dialogues open in. The two folder functions share one
 * DataExchange entry in AppState, written with native separators. The getter tests that entry
 * again on each call and falls back to the desktop.
 */
#include "settings/MyStaticBasisTools.h"

#include "core/AppState.h"
#include "platform/Clock.h"
#include "platform/NetworkState.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "settings/ConfigKeys.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

constexpr int kConfirmingPingMs = 2500;

void rememberPath(const QString& folder)
{
    AppState::current().DataExchange.insert(ExchangeKey::LastNativePath,
                                            QDir::toNativeSeparators(folder));
}

} // namespace

namespace MyStaticBasisTools {

int NetworkCheck(bool reliable)
{
    if (!NetworkState::linkUp())
        return -1;
    if (!reliable)
        return 1;
    return NetworkState::pingOnce(NetworkState::reliableTarget(), kConfirmingPingMs) ? 1 : 0;
}

QString MakeIdentifier(bool digitsOnly, bool randomOnly, bool addMicroseconds)
{
    const QString now = SqlDate::nowDateTime();
    // The upper bound is exclusive, so the number runs from 10000000 to 99999999 and has eight
    // digits without padding.
    const QString random =
        QString::number(QRandomGenerator::system()->bounded(10000000, 100000000));
    QString identifier;
    if (randomOnly) {
        identifier = random;
    } else if (digitsOnly) {
        identifier = now + random;
        // A time of "2024-05-06 07:08:09" becomes 20240506070809, which with the random part makes
        // 22 digits.
        identifier.remove(QLatin1Char('-')).remove(QLatin1Char(':')).remove(QLatin1Char(' '));
    } else {
        identifier = now + u" ... "_s + random;
    }
    if (addMicroseconds) {
        static const QRegularExpression nonDigit(u"\\D"_s);
        // A double prints with six significant digits by default, so 1712345678901234 gives
        // "1.71235e+15"; with each non-digit turned into 0 that appends 10712350015.
        identifier +=
            QString::number(static_cast<double>(Clock::microseconds())).replace(nonDigit, u"0"_s);
    }
    return identifier;
}

QString LastFolderGet()
{
    const QString remembered =
        AppState::current().DataExchange.value(ExchangeKey::LastNativePath).toString();
    const QFileInfo folder(QDir::fromNativeSeparators(remembered));
    if (!remembered.isEmpty() && folder.isDir())
        return folder.absoluteFilePath();
    return Paths::desktopDir();
}

bool LastFolderRemember(const QString& chosen)
{
    const QFileInfo item(chosen);
    if (chosen.isEmpty() || !item.exists())
        return false;
    if (item.isDir()) {
        rememberPath(item.absoluteFilePath());
        return true;
    }
    const QFileInfo parent(item.absolutePath());
    if (!parent.exists() || !parent.isDir()) {
        // False here still changes the entry: the desktop replaces the older folder, whereas an
        // empty or missing choice leaves it alone.
        rememberPath(Paths::desktopDir());
        return false;
    }
    rememberPath(parent.absoluteFilePath());
    return true;
}

} // namespace MyStaticBasisTools
