/*
 * Tests PasswordGenerator::create() in two ways. scriptedDraws() passes a callback that plays back
 * fixed picks and records the pool size of each draw, which pins both the password and the order
 * of the draws. manySuggestions() passes no callback and checks only what must hold for whatever
 * comes out: length, allowed characters, guaranteed classes and the vowel pattern. The character
 * tables and the helpers built on them serve that second test; the scripted rows spell out their
 * results by hand.
 */
#include "rules/PasswordGenerator.h"

#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Y counts as a consonant. The table sizes explain the pool sizes in the scripted rows: 5 + 5
// vowels make 10, 21 + 21 consonants and 10 digits make 52, and 26 lower-case letters, 10 digits
// and 23 special characters make 59.
const QString kCapitalVowels = u"AEIOU"_s;
const QString kLowerVowels = u"aeiou"_s;
const QString kCapitalConsonants = u"BCDFGHJKLMNPQRSTVWXYZ"_s;
const QString kLowerConsonants = u"bcdfghjklmnpqrstvwxyz"_s;
const QString kDigits = u"0123456789"_s;
const QString kSpecials = u"!\"§$%&/()=?+*@#<>,;.:-_"_s;

bool isVowel(QChar c)
{
    return kCapitalVowels.contains(c) || kLowerVowels.contains(c);
}

bool isDigit(QChar c)
{
    return kDigits.contains(c);
}

bool isSpecial(QChar c)
{
    return kSpecials.contains(c);
}

PasswordGenerator::Options options(bool capitals, bool lowerCase, bool digits, bool specials,
                                   bool easy, int length)
{
    PasswordGenerator::Options chosen;
    chosen.capitals = capitals;
    chosen.lowerCase = lowerCase;
    chosen.digits = digits;
    chosen.specials = specials;
    chosen.easyToRemember = easy;
    chosen.length = length;
    return chosen;
}

QString allowedCharacters(const PasswordGenerator::Options& chosen)
{
    QString allowed;
    if (chosen.capitals)
        allowed += kCapitalVowels + kCapitalConsonants;
    if (chosen.lowerCase)
        allowed += kLowerVowels + kLowerConsonants;
    if (chosen.digits)
        allowed += kDigits;
    if (chosen.specials)
        allowed += kSpecials;
    return allowed;
}

// Vowels at the 1st, 3rd, 5th ... place and none elsewhere. A guaranteed digit stands first and
// moves the rest one place on; a guaranteed special character stands in one of the last two.
bool easyPatternHolds(const QString& password, bool specials)
{
    const qsizetype n = password.size();
    // A lone character is the exception to the pattern: it stands first, yet must not be a vowel.
    if (n == 1)
        return !isVowel(password.at(0));
    // The first draw comes from vowels alone, so a digit in front can only be the guaranteed one.
    const bool shifted = isDigit(password.at(0));
    for (qsizetype i = 0; i < n; ++i) {
        if (shifted && i == 0)
            continue;
        // A letter or digit in the last two places must still fit the pattern.
        if (specials && i >= n - 2 && isSpecial(password.at(i)))
            continue;
        // Even indexes are vowel places, odd ones after a shift. In 7ABabE index 1 gives false !=
        // true, a vowel place, and index 2 gives true != true, a consonant place.
        const bool vowelPlace = (i % 2 == 0) != shifted;
        if (isVowel(password.at(i)) != vowelPlace)
            return false;
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(PasswordGenerator::Options)

class Test_passwordgenerator : public QObject
{
    Q_OBJECT

private slots:
    void scriptedDraws_data()
    {
        QTest::addColumn<PasswordGenerator::Options>("chosen");
        QTest::addColumn<QList<int>>("picks");
        QTest::addColumn<QList<int>>("poolSizes");
        QTest::addColumn<QString>("expected");
        const QList<int> sixFromInitial = {10, 52, 10, 52, 10, 52};
        // The picks give A, B, a, b, E, c. None is a digit, so a seventh draw from the 10 digits
        // gives 7, which goes in front and pushes the c off the end.
        QTest::newRow("as opened, no digit drawn: a digit goes first")
            << options(true, true, true, false, true, 6) << QList<int>{0, 0, 5, 21, 1, 22, 7}
            << (sixFromInitial + QList<int>{10}) << u"7ABabE"_s;
        // Pick 42 in the pool of 52 is the first digit, after the 42 consonants, so no seventh
        // draw follows.
        QTest::newRow("as opened, a digit drawn")
            << options(true, true, true, false, true, 6) << QList<int>{2, 42, 3, 0, 4, 1}
            << sixFromInitial << u"I0OBUC"_s;
        QTest::newRow("easy with capitals only")
            << options(true, false, false, false, true, 4) << QList<int>{4, 20, 0, 0}
            << QList<int>{5, 21, 5, 21} << u"UZAB"_s;
        QTest::newRow("easy, one character: a consonant")
            << options(true, false, false, false, true, 1) << QList<int>{3} << QList<int>{21}
            << u"F"_s;
        // Draws a and f, then the digit 3 and the special character # from their own pools. Each
        // takes one of the two places, so neither letter is left.
        QTest::newRow("two characters, neither digit nor special drawn")
            << options(false, true, true, true, false, 2) << QList<int>{0, 5, 3, 14}
            << QList<int>{59, 59, 10, 23} << u"3#"_s;
        // Pick 33 is 7, since the digits start at 26. It is the only digit and stands last, so #
        // replaces the a in front of it.
        QTest::newRow("the only digit last keeps its place")
            << options(false, true, true, true, false, 2) << QList<int>{0, 33, 14}
            << QList<int>{59, 59, 23} << u"#7"_s;
        // With two digits, a77, the last may be overwritten, as one 7 still remains.
        QTest::newRow("one of two digits gives way")
            << options(false, true, true, true, false, 3) << QList<int>{0, 33, 33, 14}
            << QList<int>{59, 59, 59, 23} << u"a7#"_s;
        QTest::newRow("a special character drawn")
            << options(false, true, true, true, false, 3) << QList<int>{0, 26, 36}
            << QList<int>{59, 59, 59} << u"a0!"_s;
        QTest::newRow("letters in pool order")
            << options(true, true, false, false, false, 3) << QList<int>{0, 26, 51}
            << QList<int>{52, 52, 52} << u"Aaz"_s;
        QTest::newRow("the section sign") << options(false, false, false, true, false, 1)
                                          << QList<int>{2} << QList<int>{23} << u"§"_s;
        QTest::newRow("length 0") << options(true, true, true, false, true, 0) << QList<int>{}
                                  << QList<int>{} << QString();
    }

    void scriptedDraws()
    {
        QFETCH(PasswordGenerator::Options, chosen);
        QFETCH(QList<int>, picks);
        QFETCH(QList<int>, poolSizes);
        QFETCH(QString, expected);
        QList<int> asked;
        const QString password = PasswordGenerator::create(chosen, [&](int count) {
            asked.append(count);
            // Picks that run out give 0, so a surplus draw does not stop the run but shows up as
            // an extra entry in asked.
            return picks.isEmpty() ? 0 : picks.takeFirst();
        });
        QCOMPARE(password, expected);
        QCOMPARE(asked, poolSizes);
    }

    void manySuggestions_data()
    {
        QTest::addColumn<PasswordGenerator::Options>("chosen");
        const QList<int> lengths = {1, 2, 3, 4, 6, 7, 20, 99};
        struct Set
        {
            const char* name;
            bool capitals, lowerCase, digits, specials, easy;
        };
        const Set sets[] = {
            {"as opened", true, true, true, false, true},
            {"every class", true, true, true, true, false},
            {"every class, easy", true, true, true, true, true},
            {"capitals only, easy", true, false, false, false, true},
            {"lower case and special, easy", false, true, false, true, true},
            {"digits only", false, false, true, false, false},
            {"special only", false, false, false, true, false},
            {"digits and special", false, false, true, true, false},
        };
        for (const Set& set : sets) {
            for (int length : lengths) {
                QTest::addRow("%s, %d", set.name, length) << options(
                    set.capitals, set.lowerCase, set.digits, set.specials, set.easy, length);
            }
        }
    }

    void manySuggestions()
    {
        QFETCH(PasswordGenerator::Options, chosen);
        const QString allowed = allowedCharacters(chosen);
        for (int run = 0; run < 200; ++run) {
            const QString password = PasswordGenerator::create(chosen);
            QCOMPARE(password.size(), chosen.length);
            for (QChar c : password)
                QVERIFY2(allowed.contains(c), qPrintable(password));
            // One place cannot hold both a digit and a special character, so the guarantees are
            // checked from length 2 on.
            if (chosen.length > 1) {
                if (chosen.digits)
                    QVERIFY2(std::any_of(password.cbegin(), password.cend(), isDigit),
                             qPrintable(password));
                if (chosen.specials)
                    QVERIFY2(std::any_of(password.cbegin(), password.cend(), isSpecial),
                             qPrintable(password));
            }
            if (chosen.easyToRemember)
                QVERIFY2(easyPatternHolds(password, chosen.specials), qPrintable(password));
        }
    }
};

QTEST_GUILESS_MAIN(Test_passwordgenerator)
#include "tst_passwordgenerator.moc"
