/*
 * Draws password suggestions from pools of characters, then repairs the result so that a chosen
 * digit or special class shows up in any password of two or more characters. The options are
 * checked first, so every later pick has a pool that isn't empty. Randomness comes only through
 * the draw function, so a fixed draw gives a repeatable result; the shorter overload supplies the
 * system's generator.
 */
#include "rules/PasswordGenerator.h"

#include <QRandomGenerator>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace PasswordGenerator {

namespace {

const QString kCapitalVowels = u"AEIOU"_s;
const QString kCapitalConsonants = u"BCDFGHJKLMNPQRSTVWXYZ"_s;
const QString kLowerVowels = u"aeiou"_s;
const QString kLowerConsonants = u"bcdfghjklmnpqrstvwxyz"_s;
const QString kDigits = u"0123456789"_s;
const QString kSpecials = u"!\"§$%&/()=?+*@#<>,;.:-_"_s;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isLetterOrDigit(QChar c)
{
    return isDigit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

qsizetype digitCount(const QString& text)
{
    return std::count_if(text.cbegin(), text.cend(), isDigit);
}

// The draw must stay between 0 and the pool's size less one, since at() takes no other index.
QChar pick(const QString& pool, const Draw& draw)
{
    return pool.at(draw(static_cast<int>(pool.size())));
}

} // namespace

bool optionsValid(const Options& options)
{
    if (!options.capitals && !options.lowerCase && !options.digits && !options.specials)
        return false;
    return !options.easyToRemember || options.capitals || options.lowerCase;
}

QString create(const Options& options, const Draw& draw)
{
    if (!optionsValid(options))
        return QString();
    const bool easy = options.easyToRemember;
    QString pool;
    if (options.capitals)
        pool += (easy ? QString() : kCapitalVowels) + kCapitalConsonants;
    if (options.lowerCase)
        pool += (easy ? QString() : kLowerVowels) + kLowerConsonants;
    if (options.digits)
        pool += kDigits;
    if (options.specials)
        pool += kSpecials;
    QString vowels;
    if (easy) {
        if (options.capitals)
            vowels += kCapitalVowels;
        if (options.lowerCase)
            vowels += kLowerVowels;
    }

    const int length = options.length;
    QString password;
    for (int i = 1; i <= length; ++i) {
        // Counted from 0, so an easy password of six takes vowels at 0, 2 and 4; a single
        // character comes from the pool instead.
        const bool vowelHere = length > 1 && easy && password.size() % 2 == 0;
        password += pick(vowelHere ? vowels : pool, draw);
    }
    // The place length - 2 below needs at least two characters.
    if (length <= 1)
        return password;

    // The digit goes in front and the last character drops off, which keeps the length: "abecid"
    // with 7 drawn becomes "7abeci".
    if (options.digits && digitCount(password) == 0)
        password = pick(kDigits, draw) + password.chopped(1);
    // Runs after the digit step so that it can spare the digit: "abeci7" with "+" drawn becomes
    // "abec+7".
    if (options.specials && std::all_of(password.cbegin(), password.cend(), isLetterOrDigit)) {
        const QChar special = pick(kSpecials, draw);
        // The special character takes the last place, unless that holds the only digit.
        const qsizetype at =
            isDigit(password.back()) && digitCount(password) == 1 ? length - 2 : length - 1;
        password[at] = special;
    }
    return password;
}

QString create(const Options& options)
{
    QRandomGenerator* random = QRandomGenerator::system();
    return create(options,
                  [random](int count) { return static_cast<int>(random->bounded(count)); });
}

} // namespace PasswordGenerator
