#pragma once

#include "store/ResourceForm.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <span>

// The 19 validity signs of the resource editor that apply a rule, with the keys of the missing
// values they stand for. The other 21 signs are always green. Each rule judges the form's
// values as the editor's controls hold them.
namespace SignRules {

struct Rule
{
    QString sign;
    QStringList keys;
    std::function<bool(const ResourceForm&)> holds;
};

std::span<const Rule> all();
// The rule of a sign; none for an always-green sign.
const Rule* find(const QString& sign);
// All seven weekday rows start before they stop: only then the shared key goes.
bool allWeekdaysHold(const ResourceForm& form);

// One e-mail address: no comma, "|", "@", "<", ">" or white space but the one "@", at least one
// character before it and two after it.
bool isOneAddress(const QString& text);
// Addresses of that form, each followed by at most one comma. Decided in one pass over the text:
// the pattern it stands for backtracks without end on some failing lists.
bool isAddressList(const QString& text);
// "http://" or "https://" and at least nine characters in all.
bool isCallableUrl(const QString& text);

} // namespace SignRules
