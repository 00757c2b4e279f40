/*
 * Drives the password tool from the outside, through real clicks, key presses and named controls,
 * and compares what it shows with the generator's option rule. A test queues handlers for the
 * password window and for the tool, then shows the password window, whose handler clicks the
 * button that opens the tool. Handlers store what they see in locals of the test, and most
 * comparisons run after both windows have closed. Many of those locals start with a value the test
 * would reject, so a handler that never ran shows up as a failure. The application state is
 * rebuilt around every test function and data row.
 */
#include "WindowProbe.h"

#include "core/AppState.h"
#include "rules/PasswordGenerator.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/security/WPasswordTool.h"
#include "ui/security/WSetPassword.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace WindowProbe;

namespace {

// Five neighbouring parameters are all bool, so a swapped pair compiles silently. The order
// matches the columns of optionRule_data.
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

// Searches all descendants for a child with both this object name and type T, so a control of
// another class counts as absent. qFatal ends the whole run, which is why callers use the result
// without a null check.
template <typename T> T* control(QWidget* window, const QString& name)
{
    T* found = window->findChild<T*>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

QLineEdit* field(QWidget* window, const QString& name)
{
    return control<QLineEdit>(window, name);
}

// Ticks the option boxes as wanted, by clicking those that differ, as the user would.
void tick(QWidget* tool, const QList<std::pair<QString, bool>>& boxes)
{
    // A click toggles the box, so one that already has the wanted state must be left alone. The
    // boxes change one after another and may pass through an invalid combination on the way; only
    // the state after the last one matters to the caller.
    for (const auto& [name, wanted] : boxes) {
        auto* box = control<QCheckBox>(tool, name);
        if (box->isChecked() != wanted)
            box->click();
    }
}

} // namespace

Q_DECLARE_METATYPE(PasswordGenerator::Options)

class Test_passwordtool : public QObject
{
    Q_OBJECT

private:
    // Created in init() and destroyed in cleanup(), so no test sees state left by the one before.
    std::unique_ptr<AppState> m_app;

    // Opens the password window and from its tool button the tool; `act` works in the tool,
    // which then closes, and `after` sees the password window before it is cancelled.
    void withTool(const std::function<void(QWidget* tool, QWidget* passwordWindow)>& act,
                  const std::function<void(QWidget* passwordWindow)>& before = {},
                  const std::function<void(QWidget* passwordWindow)>& after = {})
    {
        // Fetched before the handlers are queued because the tool's handler captures the pointer
        // to pass the password window on to `act`.
        WSetPassword* window = WSetPassword::Instance();
        // The functions are captured by value, so the handler holds its own copies. `before` and
        // `after` default to empty functions, and calling an empty std::function throws, hence the
        // checks; `act` has no such check and must always be given.
        whenShown<WSetPassword>([before, after](QWidget* shown) {
            if (before)
                before(shown);
            click(shown, u"BBPasswordTool"_s);
            if (after)
                after(shown);
            click(shown, u"BBAction3"_s);
        });
        // Queued before the password window is shown, since the tool opens in the middle of the
        // other handler, during its click on BBPasswordTool. The closing click is unconditional,
        // so `act` must leave the tool open; a test that may close it itself has to queue its own
        // handlers, as keysPressTheFocusedButton does.
        whenShown<WPasswordTool>([act, window](QWidget* tool) {
            act(tool, window);
            click(tool, u"BBClose"_s);
        });
        // Comes last because both handlers must be waiting by the time the window appears. Callers
        // read their captured locals as soon as this function returns, so they rely on both
        // windows being finished by then.
        window->ShowMe(nullptr);
    }

private slots:
    // Qt Test calls this before each test function and again before each data row. Handlers left
    // in the seam are dropped first, so that a window shown in this test cannot meet one from an
    // earlier test.
    void init()
    {
        ModalSeam::clear();
        m_app = std::make_unique<AppState>();
        m_app->DataExchange.insert(u"SecurityLevel"_s, u"Standard"_s);
    }

    // Runs even after a failed comparison. Objects waiting in deleteLater() are destroyed while
    // the AppState still exists; resetting it first would let their destructors run without it.
    void cleanup()
    {
        ModalSeam::clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_app.reset();
    }

    // ------------------------------------------------------------ the rules

    void optionRule_data()
    {
        // The rows spell out the rule: at least one character class must be chosen, and "easy"
        // additionally needs capitals or lower case. So digits with special characters and easy is
        // invalid although two classes are ticked, while digits alone without easy is valid.
        QTest::addColumn<bool>("capitals");
        QTest::addColumn<bool>("lowerCase");
        QTest::addColumn<bool>("digits");
        QTest::addColumn<bool>("specials");
        QTest::addColumn<bool>("easy");
        QTest::addColumn<bool>("valid");
        QTest::newRow("as opened") << true << true << true << false << true << true;
        QTest::newRow("no class") << false << false << false << false << false << false;
        QTest::newRow("digits alone") << false << false << true << false << false << true;
        QTest::newRow("special characters alone")
            << false << false << false << true << false << true;
        QTest::newRow("easy without letters") << false << false << true << true << true << false;
        QTest::newRow("easy with capitals") << true << false << false << false << true << true;
        QTest::newRow("easy with lower case") << false << true << false << false << true << true;
        QTest::newRow("no class, easy") << false << false << false << false << true << false;
    }

    void optionRule()
    {
        QFETCH(bool, capitals);
        QFETCH(bool, lowerCase);
        QFETCH(bool, digits);
        QFETCH(bool, specials);
        QFETCH(bool, easy);
        QFETCH(bool, valid);
        // The rule is checked twice, first on the generator alone and then through the window,
        // where the same options must enable or disable the suggest button. The length of 6 is
        // also what the tool shows when it opens.
        QCOMPARE(PasswordGenerator::optionsValid(
                     options(capitals, lowerCase, digits, specials, easy, 6)),
                 valid);

        // Both start with values that cannot pass: the opposite of the expected state, and a text
        // of nine characters where only 6 or 0 is accepted.
        bool suggestEnabled = !valid;
        QString suggestion = u"untouched"_s;
        withTool([&](QWidget* tool, QWidget*) {
            tick(tool, {{u"CBOptionsCapitalChars"_s, capitals},
                        {u"CBOptionsLowerCaseChars"_s, lowerCase},
                        {u"CBOptionsNumbers"_s, digits},
                        {u"CBOptionsSpecialChars"_s, specials},
                        {u"CBOptionsEasyToRemember"_s, easy}});
            suggestEnabled = control<QPushButton>(tool, u"BBCreatePassword"_s)->isEnabled();
            // A disabled button suggests nothing.
            click(tool, u"BBCreatePassword"_s);
            suggestion = field(tool, u"TFPassword"_s)->text();
        });
        // For "no class" the button must be disabled and the field still empty after the click,
        // giving size 0; for "digits alone" it must be enabled and yield 6 characters.
        QCOMPARE(suggestEnabled, valid);
        QCOMPARE(suggestion.size(), valid ? 6 : 0);
    }

    // ------------------------------------------------------------ the window

    void layoutAndTexts()
    {
        QString title;
        QSize size;
        QStringList texts;
        QList<bool> ticks;
        QString length;
        QStringList unnamed;
        bool sheetOfPasswordWindow = false;
        // Everything is only collected here. A failing QCOMPARE returns from the innermost
        // function, which would be this lambda, and the test itself would carry on.
        withTool([&](QWidget* tool, QWidget* passwordWindow) {
            // Over the password window, and blocking every window as a question does.
            sheetOfPasswordWindow = tool->parentWidget() == passwordWindow &&
                                    tool->windowModality() == Qt::ApplicationModal;
            title = tool->windowTitle();
            // The size compared is that of the body widget, not of the whole window, so the cast
            // is needed to reach body().
            size = static_cast<WPasswordTool*>(tool)->body()->size();
            texts = {buttonText(tool, u"BBCreatePassword"_s),
                     labelText(tool, u"LOptionsPasswordLength"_s)};
            // Texts and ticks are gathered in the same pass, so both expected lists below must
            // keep this order of boxes, with the button and label texts ahead of the box texts.
            for (const QString& name :
                 {u"CBOptionsCapitalChars"_s, u"CBOptionsLowerCaseChars"_s, u"CBOptionsNumbers"_s,
                  u"CBOptionsSpecialChars"_s, u"CBOptionsEasyToRemember"_s}) {
                texts.append(buttonText(tool, name));
                ticks.append(control<QCheckBox>(tool, name)->isChecked());
            }
            length = field(tool, u"TFOptionsPasswordLength"_s)->text();
            for (const QString& name :
                 {u"GB1"_s, u"BBClose"_s, u"CBOptionsEasyToRemember"_s, u"CBOptionsSpecialChars"_s,
                  u"CBOptionsNumbers"_s, u"CBOptionsLowerCaseChars"_s, u"CBOptionsCapitalChars"_s,
                  u"BBOptionsPasswordLengthMinus"_s, u"BBOptionsPasswordLengthPlus"_s,
                  u"TFOptionsPasswordLength"_s, u"LOptionsPasswordLength"_s, u"TFPassword"_s,
                  u"BBCreatePassword"_s}) {
                // Uses findChild directly instead of control(), because a missing control should
                // land in the list by name and not abort the run. A failure then names every
                // control that is missing or has nothing to be read aloud.
                auto* found = tool->findChild<QWidget*>(name);
                if (!found || spokenName(found).isEmpty())
                    unnamed.append(name);
            }
            // The separator line is a decoration: nothing to read.
            if (!spokenName(tool->findChild<QWidget*>(u"MyLine1"_s)).isEmpty())
                unnamed.append(u"MyLine1 is read"_s);
        });
        QVERIFY(sheetOfPasswordWindow);
        QCOMPARE(title, u"Velmoran | Password Tool"_s);
        QCOMPARE(size, QSize(510, 202));
        QCOMPARE(texts,
                 QStringList({u"Suggest..."_s, u"Password length"_s, u"UPPER-CASE characters"_s,
                              u"lower-case characters"_s, u"Digits"_s, u"Special characters"_s,
                              u"Easy to remember passwords"_s}));
        // These are the ticks of the row "as opened" in optionRule_data, so the tool starts with a
        // valid choice and a usable suggest button.
        QCOMPARE(ticks, QList<bool>({true, true, true, false, true}));
        QCOMPARE(length, u"6"_s);
        QCOMPARE(unnamed, QStringList());
    }

    // The tool opens on its first stop, the suggestion; Tab walks every stop in order and
    // Shift+Tab back, and Space on "Suggest..." hands a suggestion to the password window.
    void keyboardPath()
    {
        // The full tab order, starting at the stop that has focus when the tool opens. A control
        // added to or removed from the tab chain must be changed here too, since the number of Tab
        // presses comes from this list.
        const QStringList order = {u"TFPassword"_s,
                                   u"BBCreatePassword"_s,
                                   u"BBClose"_s,
                                   u"TFOptionsPasswordLength"_s,
                                   u"BBOptionsPasswordLengthPlus"_s,
                                   u"BBOptionsPasswordLengthMinus"_s,
                                   u"CBOptionsCapitalChars"_s,
                                   u"CBOptionsLowerCaseChars"_s,
                                   u"CBOptionsNumbers"_s,
                                   u"CBOptionsSpecialChars"_s,
                                   u"CBOptionsEasyToRemember"_s};
        QStringList forward;
        QStringList backward;
        QString suggestion;
        QString handedOver;
        const auto focused = [] {
            return QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                               : QString();
        };
        withTool([&](QWidget* tool, QWidget* passwordWindow) {
            // Focus may reach the new window only after some events have been processed, so this
            // waits for it. The key clicks below go to the focused widget and need one inside the
            // tool.
            QTRY_VERIFY(QApplication::focusWidget() &&
                        QApplication::focusWidget()->window() == tool);
            // Once round from the first stop, recording each stop reached.
            const auto walk = [&](Qt::KeyboardModifiers modifiers) {
                // The starting stop is recorded before any key, so eleven presses give twelve
                // entries, and the last must be the first stop again.
                QStringList path{focused()};
                for (qsizetype i = 0; i < order.size(); ++i) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
                    path.append(focused());
                }
                return path;
            };
            forward = walk(Qt::NoModifier);
            backward = walk(Qt::ShiftModifier);
            // Both walks end where they began, on TFPassword, so a single Tab reaches the suggest
            // button. The comparison confirms that before Space is sent.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(focused(), u"BBCreatePassword"_s);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            suggestion = field(tool, u"TFPassword"_s)->text();
            handedOver = static_cast<WSetPassword*>(passwordWindow)->TFPassword()->text();
        });
        // Around once to the first stop again, either way.
        QCOMPARE(forward, order + QStringList{order.first()});
        // The forward path both begins and ends with TFPassword, so its reverse does as well:
        // TFPassword, CBOptionsEasyToRemember and so on back to TFPassword, exactly what Shift+Tab
        // should record.
        QStringList reversed = forward;
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(backward, reversed);
        QCOMPARE(suggestion.size(), 6);
        QCOMPARE(handedOver, suggestion);
    }

    void keysPressTheFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("outcome");
        // Each button has an outcome of its own, told apart by what changes in the tool. A key
        // that does nothing would leave "length 6", which matches none of them.
        const std::pair<const char*, const char*> buttons[] = {
            {"BBCreatePassword", "suggested"},
            {"BBOptionsPasswordLengthPlus", "length 7"},
            {"BBOptionsPasswordLengthMinus", "length 5"},
            {"BBClose", "closed"}};
        // Crosses every key from pressKeys() with every button, so each pair is a row of its own
        // with a name such as the key's tag followed by "on BBClose".
        for (const auto& [tag, key] : pressKeys()) {
            for (const auto& [button, outcome] : buttons)
                QTest::addRow("%s on %s", tag.constData(), button)
                    << QString::fromLatin1(button) << int(key) << QString::fromLatin1(outcome);
        }
    }

    // Return and keypad Enter press the focused button, as Space does.
    void keysPressTheFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(QString, outcome);
        QString seen;
        // Does not go through withTool, which always clicks BBClose at the end; here the key under
        // test may already have closed the tool.
        WSetPassword* window = WSetPassword::Instance();
        whenShown<WSetPassword>([](QWidget* shown) {
            click(shown, u"BBPasswordTool"_s);
            click(shown, u"BBAction3"_s);
        });
        whenShown<WPasswordTool>([&](QWidget* tool) {
            // The tool closes in any case, so that a failure ends the test.
            const auto closing = qScopeGuard([tool] {
                if (tool->isVisible())
                    click(tool, u"BBClose"_s);
            });
            auto* target = control<QWidget>(tool, button);
            target->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), target);
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
            // The order matters: a closed tool is recognised first, then a filled suggestion
            // field, and only what remains is described by its length.
            if (!tool->isVisible())
                seen = u"closed"_s;
            else if (!field(tool, u"TFPassword"_s)->text().isEmpty())
                seen = u"suggested"_s;
            else
                seen = u"length "_s + field(tool, u"TFOptionsPasswordLength"_s)->text();
        });
        window->ShowMe(nullptr);
        QCOMPARE(seen, outcome);
    }

    void lengthButtons_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("result");
        // Minus lowers the length only while it is above 3, and Plus raises it only while it is
        // below 99. Values already under 3 are left as they are by Minus, so 1 stays 1, but Plus
        // still counts up from 0. The text is taken as a number: "05" minus one gives "4", without
        // the leading zero.
        QTest::newRow("minus from 6") << u"6"_s << u"Minus"_s << u"5"_s;
        QTest::newRow("plus from 6") << u"6"_s << u"Plus"_s << u"7"_s;
        QTest::newRow("minus stops at 3") << u"3"_s << u"Minus"_s << u"3"_s;
        QTest::newRow("minus below 3 does nothing") << u"1"_s << u"Minus"_s << u"1"_s;
        QTest::newRow("minus from 4") << u"4"_s << u"Minus"_s << u"3"_s;
        QTest::newRow("plus stops at 99") << u"99"_s << u"Plus"_s << u"99"_s;
        QTest::newRow("plus from 98") << u"98"_s << u"Plus"_s << u"99"_s;
        QTest::newRow("plus from 0") << u"0"_s << u"Plus"_s << u"1"_s;
        QTest::newRow("minus after 05") << u"05"_s << u"Minus"_s << u"4"_s;
    }

    void lengthButtons()
    {
        QFETCH(QString, start);
        QFETCH(QString, button);
        QFETCH(QString, result);
        QString seen;
        withTool([&](QWidget* tool, QWidget*) {
            // setText places the start value directly, without key events, so values such as "0"
            // can be tried that typing might not produce. The row holds only the end of the
            // button's name, completed on the next line.
            field(tool, u"TFOptionsPasswordLength"_s)->setText(start);
            click(tool, u"BBOptionsPasswordLength"_s + button);
            seen = field(tool, u"TFOptionsPasswordLength"_s)->text();
        });
        QCOMPARE(seen, result);
    }

    void lengthKeys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("result");
        // Each row starts from the "6" the tool opens with. A second digit is appended to give 62,
        // and a further 5 is refused. Removing the only digit must not leave the field empty: it
        // becomes 1, whether by Backspace from the end or by Left and then Delete.
        QTest::newRow("a letter is swallowed") << QList<int>{Qt::Key_A} << u"6"_s;
        QTest::newRow("a blank is swallowed") << QList<int>{Qt::Key_Space} << u"6"_s;
        QTest::newRow("punctuation is swallowed")
            << QList<int>{Qt::Key_Period, Qt::Key_Minus} << u"6"_s;
        QTest::newRow("a digit passes") << QList<int>{Qt::Key_2} << u"62"_s;
        QTest::newRow("at most two digits") << QList<int>{Qt::Key_2, Qt::Key_5} << u"62"_s;
        QTest::newRow("emptied by backspace becomes 1") << QList<int>{Qt::Key_Backspace} << u"1"_s;
        QTest::newRow("emptied by delete becomes 1")
            << QList<int>{Qt::Key_Left, Qt::Key_Delete} << u"1"_s;
        QTest::newRow("arrows pass") << QList<int>{Qt::Key_Left, Qt::Key_9} << u"96"_s;
    }

    void lengthKeys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, result);
        QString seen;
        withTool([&](QWidget* tool, QWidget*) {
            QLineEdit* length = field(tool, u"TFOptionsPasswordLength"_s);
            length->setFocus();
            // Puts the cursor behind the 6 with nothing selected. With the text selected, typing 2
            // would replace it and give "2" instead of "62".
            length->end(false);
            for (int key : keys)
                QTest::keyClick(length, static_cast<Qt::Key>(key));
            seen = length->text();
        });
        QCOMPARE(seen, result);
    }

    void suggestionGoesToThePasswordField_data()
    {
        // `canSet` tells whether the password window lets the suggestion be set, which begins at 3
        // characters. Shorter lengths still produce a suggestion of exactly that size, down to an
        // empty one for 0.
        QTest::addColumn<QString>("length");
        QTest::addColumn<bool>("canSet");
        QTest::newRow("0") << u"0"_s << false;
        QTest::newRow("1") << u"1"_s << false;
        QTest::newRow("2") << u"2"_s << false;
        QTest::newRow("3") << u"3"_s << true;
        QTest::newRow("6") << u"6"_s << true;
        QTest::newRow("99") << u"99"_s << true;
    }

    void suggestionGoesToThePasswordField()
    {
        QFETCH(QString, length);
        QFETCH(bool, canSet);
        QStringList suggestions;
        QStringList fieldTexts;
        QList<bool> setEnabled;
        QString kept;
        withTool(
            [&](QWidget* tool, QWidget* passwordWindow) {
                // The option boxes stay as opened, so the suggest button is enabled and only the
                // length varies.
                field(tool, u"TFOptionsPasswordLength"_s)->setText(length);
                // Each press replaces the suggestion in both windows.
                for (int press = 0; press < 3; ++press) {
                    click(tool, u"BBCreatePassword"_s);
                    suggestions.append(field(tool, u"TFPassword"_s)->text());
                    fieldTexts.append(field(passwordWindow, u"TFPassword"_s)->text());
                    setEnabled.append(
                        control<QPushButton>(passwordWindow, u"BBAction1"_s)->isEnabled());
                }
            },
            [](QWidget* passwordWindow) {
                // Set from a long text first: the suggestion alone must decide.
                field(passwordWindow, u"TFPassword"_s)->setText(u"typed before"_s);
            },
            [&kept](QWidget* passwordWindow) {
                kept = field(passwordWindow, u"TFPassword"_s)->text();
            });
        // Compared entry by entry, so each of the three presses must have reached the password
        // window at once, not just the last.
        QCOMPARE(fieldTexts, suggestions);
        for (const QString& suggestion : suggestions)
            QCOMPARE(suggestion.size(), length.toInt());
        // Also guards the next line: had no press been recorded, this list would be empty, the
        // comparison would fail and return, and last() would not be called on an empty list.
        QCOMPARE(setEnabled, QList<bool>({canSet, canSet, canSet}));
        QCOMPARE(kept, suggestions.last());
    }

    void closingWithoutSuggestionLeavesThePasswordWindow()
    {
        QString kept;
        // Starts as true so that the final check fails if the handler never runs.
        bool setEnabled = true;
        withTool([](QWidget*, QWidget*) {},
                 [](QWidget* passwordWindow) {
                     // Two characters are one short of what the set button needs, so it must stay
                     // disabled, and the text must survive opening and closing the tool.
                     field(passwordWindow, u"TFPassword"_s)->setText(u"xy"_s);
                 },
                 [&](QWidget* passwordWindow) {
                     kept = field(passwordWindow, u"TFPassword"_s)->text();
                     setEnabled = control<QPushButton>(passwordWindow, u"BBAction1"_s)->isEnabled();
                 });
        QCOMPARE(kept, u"xy"_s);
        QVERIFY(!setEnabled);
    }
};

// Supplies main() with a QApplication, which the widgets need. The test class is defined in this
// source file, so the moc output for its Q_OBJECT has to be included after it.
QTEST_MAIN(Test_passwordtool)
#include "tst_passwordtool.moc"
