/*
 * Pins the application's texts: their exact bytes, their keys, how many belong to an owner, and
 * what their accessors return. Two sources are set against each other: the constant lists from
 * Texts::all() and Texts::windowTexts(), and a table of accessors expanded here from the .def
 * files. Expected texts and counts are written out by hand, so a changed wording or an added text
 * fails until the matching row or number is changed too. The tests share no changing state and can
 * run in any order.
 */
#include "texts/Texts.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Accessor = QString (*)(const QString&);

// A text as its .def line states it, beside the function that should return it; the key also
// serves as the failure message.
struct AccessorEntry
{
    const char* key;
    const char* englishDefault;
    Accessor accessor;
};

// Built from the same list as the accessors, so that every accessor is reached.
const QList<AccessorEntry>& accessors()
{
    // The .def files hold bare macro calls, and the macros defined here turn those into table
    // entries. An SayProject line named StatusOkay becomes the key "SayProject.StatusOkay" with
    // &SayProject::StatusOkay; a WMain line takes its accessor from WMainTexts but keeps "WMain."
    // in the key. The window start and end markers expand to nothing. An accessor missing for a
    // listed text stops the build.
    static const QList<AccessorEntry> table = {
#define VLM_TEXT(owner, name, text) AccessorEntry{#owner "." #name, text, &owner::name},
#include "texts/Texts.def"
#undef VLM_TEXT
#define VLM_EDITOR_TEXT(name, text)                                                                \
    AccessorEntry{"WManageResource." #name, text, &EditorTexts::name},
#include "texts/EditorTexts.def"
#undef VLM_EDITOR_TEXT
#define VLM_WINDOW(owner)
#define VLM_WINDOW_TEXT(owner, name, text)                                                         \
    AccessorEntry{#owner "." #name, text, &owner##Texts::name},
#define VLM_WINDOW_END
#include "texts/WindowTexts.def"
#undef VLM_WINDOW
#undef VLM_WINDOW_TEXT
#undef VLM_WINDOW_END
    };
    return table;
}

// The constants of the list whose key begins with the owner's name and a point.
int countOf(const QList<Texts::TextConstant>& constants, const QString& owner)
{
    // The point keeps an owner from also counting the keys of another owner whose name merely
    // starts the same way.
    const QString prefix = owner + QLatin1Char('.');
    int count = 0;
    for (const Texts::TextConstant& constant : constants)
        if (QString::fromUtf8(constant.key).startsWith(prefix))
            ++count;
    return count;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// one named before the ending. As the class is declared in a .cpp file, its moc output has to be
// included at the end.
class Test_texts : public QObject
{
    Q_OBJECT

private slots:
    void defaults_data();
    void defaults();
    void statusPrefixesHaveEightCharacters();
    void keysAreUniqueAndWellFormed();
    void moduleCounts_data();
    void moduleCounts();
    void windowTextKeysAreUniqueAndWellFormed();
    void windowCounts_data();
    void windowCounts();
    void accessorsReturnTheirDefaults_data();
    void accessorsReturnTheirDefaults();
    void onlyTheNewsletterTextHoldsACarriageReturn();
};

// Picks the texts whose blanks, line ends, symbols or placeholders are easily lost in an edit.
// Expectations are UTF-8 bytes, with non-ASCII characters as escapes, so they don't depend on how
// the source file is encoded. A \x escape swallows every hex digit that follows it, so the
// character after the last escape must not be one.
void Test_texts::defaults_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QByteArray>("expectedUtf8");

    QTest::newRow("StatusOkay, two blanks") << SayProject::StatusOkay() << QByteArray("[OKAY  ]");
    QTest::newRow("StatusError, one blank") << SayProject::StatusError() << QByteArray("[ERROR ]");
    QTest::newRow("StatusInfo, two blanks") << SayProject::StatusInfo() << QByteArray("[INFO  ]");
    // The placeholders stand unexpanded: the accessor returns the template itself, and filling it
    // in is not part of this test.
    QTest::newRow("TemplateEMailMessage, three line feeds")
        << SayProject::TemplateEMailMessage()
        << QByteArray("Monitoring status of <.ResourceLabel>: <.LastCheckResult> !\n\n"
                      "Last check performed: <.LastCheckDate>\n<.LastCheckErrorMessage>");
    // The same wording as the template above, without its last line for the error message.
    QTest::newRow("TemplateMailFallbackMessage, two line feeds")
        << SayProject::TemplateMailFallbackMessage()
        << QByteArray("Monitoring status of <.ResourceLabel>: <.LastCheckResult> !\n\n"
                      "Last check performed: <.LastCheckDate>");
    QTest::newRow("TemplateEMailMessageNetworkRecovery")
        << SayProject::TemplateEMailMessageNetworkRecovery()
        << QByteArray("The local network connection has been recovered after an outage. During the "
                      "downtime, monitoring of your resources was temporarily disabled to prevent "
                      "false-positive alarms.\n\nThe network was down between "
                      "<.LastNetworkOutageStartDate> and <.LastNetworkOutageEndDate>.");
    QTest::newRow("TemplateSMSMessageNetworkRecovery")
        << SayProject::TemplateSMSMessageNetworkRecovery()
        << QByteArray(
               "The local network connection has been recovered after an outage. | Downtime: "
               "<.LastNetworkOutageStartDate> - <.LastNetworkOutageEndDate>).");
    QTest::newRow("SampleTextMessageContents, non-ASCII")
        << SayProject::SampleTextMessageContents()
        << QByteArray("Sample text message (\xC3\xA4\xC3\xB6\xC3\xBC\xE2\x82\xAC) !");
    QTest::newRow("TemplateEMailSubject, placeholders unexpanded")
        << SayProject::TemplateEMailSubject()
        << QByteArray("Monitoring Status <.ResourceLabel>: <.LastCheckResult>");
    // The break here is a carriage return, not a line feed;
    // onlyTheNewsletterTextHoldsACarriageReturn() checks that it stays the single one among the
    // shared texts.
    QTest::newRow("LNewsletterMessage, carriage return")
        << SayConfiguration::LNewsletterMessage()
        << QByteArray(
               "Stay current with news about VELMORAN SOFTWARE - subscribe to our newsletter !\r"
               "Please visit our website for details.");
    QTest::newRow("RequiredFieldsMissingMessage, quotation marks and cross")
        << SayConfiguration::RequiredFieldsMissingMessage()
        << QByteArray(
               "Please complete the configuration; required elements are either highlighted by "
               "red indicators or marked with a \xE2\x80\x9E\xE2\x9C\x98\xE2\x80\x9C symbol.");
    // Qt shows "&&" in a label or button as one ampersand, while a single one would mark a
    // shortcut key. The stored text therefore keeps both.
    QTest::newRow("editor headline, doubled ampersand")
        << EditorTexts::SayPage4Headline1() << QByteArray("Delay && Threshold");
    QTest::newRow("editor state line, bars and blank before the mark")
        << EditorTexts::SayResourceActive()
        << QByteArray("State: Active | The resource is monitored according the rules set !");
    QTest::newRow("editor box that halves the period when down")
        << EditorTexts::SayShorterDelayDuringDowntime() << QByteArray("Shorter interval when down");
    QTest::newRow("ImportConfigErrorMessage, inner double quotes")
        << SayConfiguration::ImportConfigErrorMessage()
        << QByteArray(
               "Cannot import the \"app settings\" database, because it appears being broken "
               "or invalid.");
    QTest::newRow("MenuFileQuit, leading symbol")
        << Say1::MenuFileQuit() << QByteArray("\xC2\xA6 Quit application");
    QTest::newRow("Paste reads Insert") << Say1::Paste() << QByteArray("Insert");
    QTest::newRow("SoftwareLanguage") << SayMe::SoftwareLanguage() << QByteArray("english");
    QTest::newRow("SoftwarePackage")
        << SayMe::SoftwarePackage() << QByteArray("VLM_SoftwarePackage_AppIB");
    QTest::newRow("SampleResource")
        << Notifications::SampleResource() << QByteArray("My network device");
    QTest::newRow("AlreadyRunningHeadline")
        << Say1::AlreadyRunningHeadline() << QByteArray("Software already running !");
    QTest::newRow("AlreadyRunningMessage")
        << Say1::AlreadyRunningMessage()
        << QByteArray("Just one instance of the software can be used at a time.");
    QTest::newRow("QuitAppNow") << Say1::QuitAppNow() << QByteArray("Quit application now");
}

void Test_texts::defaults()
{
    QFETCH(QString, actual);
    QFETCH(QByteArray, expectedUtf8);
    // Compared as bytes, so a look-alike character or a different line end fails too.
    QCOMPARE(actual.toUtf8(), expectedUtf8);
}

// The blanks pad the word to six characters between the brackets: "[OKAY  ]" is 1 + 4 + 2 + 1,
// "[ERROR ]" is 1 + 5 + 1 + 1. Whatever follows a prefix thus starts at the same position for all
// three.
void Test_texts::statusPrefixesHaveEightCharacters()
{
    for (const QString& prefix :
         {SayProject::StatusOkay(), SayProject::StatusError(), SayProject::StatusInfo()})
        QCOMPARE(prefix.size(), 8);
}

void Test_texts::keysAreUniqueAndWellFormed()
{
    // One of the seven owners, a point, then a name of letters and digits that starts with a
    // letter: "SayMe.SoftwarePackage" passes, "SayMe.2nd" and "SayMe.Software_Package" don't.
    const QRegularExpression form(
        u"^(SayProject|Notifications|WLocalNotificationPopUpTexts|SayMe|SayConfiguration|Say1|WManageResource)\\.[A-Za-z][A-Za-z0-9]*$"_s);
    QSet<QString> seen;
    for (const Texts::TextConstant& constant : Texts::all()) {
        const QString key = QString::fromUtf8(constant.key);
        QVERIFY2(form.match(key).hasMatch(), qPrintable(key));
        // Must come before the insert, or every key would be reported as its own duplicate.
        QVERIFY2(!seen.contains(key), qPrintable(key));
        seen.insert(key);
        // Tests the pointer before reading through it; a null text and an empty one both fail.
        QVERIFY2(constant.englishDefault && *constant.englishDefault, qPrintable(key));
    }
    // 273 keys in all, one summand per row of moduleCounts_data() and in the same order. Adding or
    // removing a shared text means changing the number in both places.
    QCOMPARE(seen.size(), qsizetype(100 + 5 + 3 + 7 + 28 + 35 + 95));
}

// The counts per owner, which show where a text was added or lost when the total above no longer
// fits.
void Test_texts::moduleCounts_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<int>("expected");
    QTest::newRow("SayProject") << u"SayProject"_s << 100;
    QTest::newRow("Notifications") << u"Notifications"_s << 5;
    QTest::newRow("WLocalNotificationPopUpTexts") << u"WLocalNotificationPopUpTexts"_s << 3;
    QTest::newRow("SayMe") << u"SayMe"_s << 7;
    QTest::newRow("SayConfiguration") << u"SayConfiguration"_s << 28;
    QTest::newRow("Say1") << u"Say1"_s << 35;
    QTest::newRow("WManageResource") << u"WManageResource"_s << 95;
}

void Test_texts::moduleCounts()
{
    QFETCH(QString, module);
    QFETCH(int, expected);
    QCOMPARE(countOf(Texts::all(), module), expected);
}

void Test_texts::windowTextKeysAreUniqueAndWellFormed()
{
    // Window texts may be empty (a caption filled in later), but never share a key with each
    // other or with the shared modules.
    const QRegularExpression form(u"^W[A-Za-z]+\\.Say[A-Za-z0-9]*$"_s);
    // Filled with the shared keys first, so that a window text reusing one of them is caught by
    // the same check as a duplicate among the windows.
    QSet<QString> seen;
    for (const Texts::TextConstant& constant : Texts::all())
        seen.insert(QString::fromUtf8(constant.key));
    for (const Texts::TextConstant& constant : Texts::windowTexts()) {
        const QString key = QString::fromUtf8(constant.key);
        QVERIFY2(form.match(key).hasMatch(), qPrintable(key));
        QVERIFY2(!seen.contains(key), qPrintable(key));
        seen.insert(key);
        // Rejects a null pointer alone; unlike the shared texts, an empty string passes.
        QVERIFY2(constant.englishDefault, qPrintable(key));
    }
}

// Counts per window, taken from the window list and not from the shared one. A new window needs a
// row of its own here, as no total is compared for windows.
void Test_texts::windowCounts_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("expected");
    QTest::newRow("WMain") << u"WMain"_s << 13;
    QTest::newRow("WManageConfiguration") << u"WManageConfiguration"_s << 60;
    QTest::newRow("WConnectionTestErrorOutput") << u"WConnectionTestErrorOutput"_s << 6;
    QTest::newRow("WStatisticsMain") << u"WStatisticsMain"_s << 34;
    QTest::newRow("WStatisticsDailyChecks") << u"WStatisticsDailyChecks"_s << 12;
    QTest::newRow("WGetPassword") << u"WGetPassword"_s << 10;
    QTest::newRow("WSetPassword") << u"WSetPassword"_s << 9;
    QTest::newRow("WPasswordTool") << u"WPasswordTool"_s << 8;
    QTest::newRow("WAboutMe") << u"WAboutMe"_s << 7;
    QTest::newRow("WSoftwareHealthReport") << u"WSoftwareHealthReport"_s << 17;
    QTest::newRow("WUpdatesCheck") << u"WUpdatesCheck"_s << 17;
    QTest::newRow("WAppQuitConfirmation") << u"WAppQuitConfirmation"_s << 5;
    QTest::newRow("WFeatureRequiresConfiguration") << u"WFeatureRequiresConfiguration"_s << 3;
    QTest::newRow("WSoftwareErrorMessage") << u"WSoftwareErrorMessage"_s << 5;
}

void Test_texts::windowCounts()
{
    QFETCH(QString, window);
    QFETCH(int, expected);
    QCOMPARE(countOf(Texts::windowTexts(), window), expected);
}

// Both rows expect the English default: a call without a language, and one naming a language for
// which no localisation exists.
void Test_texts::accessorsReturnTheirDefaults_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("current language") << QString();
    QTest::newRow("language without localisation") << u"xx-unprovided"_s;
}

void Test_texts::accessorsReturnTheirDefaults()
{
    QFETCH(QString, language);
    // Walks the whole table for the language of the row and stops at the first accessor that
    // differs, naming its key. This also catches an accessor wired to a neighbour's text, provided
    // the two texts differ.
    for (const AccessorEntry& entry : accessors())
        QVERIFY2(entry.accessor(language) == QString::fromUtf8(entry.englishDefault), entry.key);
}

void Test_texts::onlyTheNewsletterTextHoldsACarriageReturn()
{
    for (const Texts::TextConstant& constant : Texts::all()) {
        const QByteArray key(constant.key);
        // An exact count: a second carriage return in the newsletter text fails just as one in
        // another text does. The window texts are not looked at.
        const int expected = key == "SayConfiguration.LNewsletterMessage" ? 1 : 0;
        QVERIFY2(QByteArray(constant.englishDefault).count('\r') == expected, constant.key);
    }
}

// Starts a QCoreApplication without a GUI, so tests added here can't create widgets.
QTEST_GUILESS_MAIN(Test_texts)
#include "tst_texts.moc"
