#pragma once

#include <QAccessible>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class QPlatformTheme;
class QTabBar;

// Working the controls of a window in a test, as a person would.
namespace WindowProbe {

QString labelText(QWidget* window, const QString& name);
QString buttonText(QWidget* window, const QString& name);
void click(QWidget* window, const QString& button);
// The name a screen reader reads for the control.
QString spokenName(QWidget* control);
// The description a screen reader reads for the control.
QString spokenDescription(QWidget* control);
// The value a screen reader reads for the control: the text it holds or shows, else its number.
QString spokenValue(QWidget* control);
// The key goes where the window's keyboard focus is, or to the window itself.
void press(QWidget* window, Qt::Key key);

// The object name of the window's focused control, or "" when it has none.
QString focusedName(QWidget* window);
// Presses Tab (Shift+Tab when backwards) the given number of times; answers the object names
// of the focused controls, the one before the first press included.
QStringList tabWalk(QWidget* window, int presses, bool backwards = false);

// The keys that press a focused push button, each with a name for a row tag.
QList<std::pair<QByteArray, Qt::Key>> pressKeys();

// Presses the desktop's tab keys in turn (Ctrl+PageDown, Ctrl+PageUp twice, Ctrl+Tab twice,
// Ctrl+Shift+Tab) where the focus is, the first one on a control of the first tab whenever
// that tab is shown; answers the tab shown after each key.
QList<int> tabsAfterTabKeys(QWidget* window, const QTabBar* tabs, QWidget* onFirstTab);

// The timers of the application and of its windows that run faster than twice a second, each
// as "<name> in <class of its owner>": at rest none may run, each costs a wakeup per beat.
QStringList runningFastTimers();

// Closes every open preferences window at once, without its closing questions.
void closePreferencesWindows();

// Queues an action for the next modal window of the class (see ModalSeam).
void whenShown(const QMetaObject& windowClass, std::function<void(QWidget*)> action);
template <typename Window> void whenShown(std::function<void(QWidget*)> action)
{
    whenShown(Window::staticMetaObject, std::move(action));
}

// The platform themes the dialogue keys are tried under: the platform's own ("") and
// "gnome", Debian's desktop, under which Return and keypad Enter press the focused button.
QStringList keyThemes();
// A row tag that names the theme.
QByteArray themedTag(const QString& theme, const char* name);

// Puts a platform theme in force until the end of the scope; "" keeps the platform's own.
// The offscreen platform offers no theme choice, so the theme is put in place directly.
class ThemeScope
{
public:
    explicit ThemeScope(const QString& name);
    ~ThemeScope();
    ThemeScope(const ThemeScope&) = delete;
    ThemeScope& operator=(const ThemeScope&) = delete;

    // Whether Return presses a focused plain push button under the theme in force.
    static bool returnPressesButtons();

private:
    std::unique_ptr<QPlatformTheme> m_theme;
    QPlatformTheme* m_previous = nullptr;
};

// What the program tells a screen reader while the log lives: accessibility is switched on
// for that time, as an assistive technology switches it on.
class AnnouncementLog
{
public:
    struct Announcement
    {
        QAccessible::Event type;
        QObject* object;
        int child;
        // The new value a value change carries.
        QString value;
        // The name a name change or a focus event tells, read as the event is sent.
        QString name;
        // The description a description change tells, read as the event is sent.
        QString description;
        // The object that a name change or a focus event names, for reading it later, as a
        // screen reader does when it comes to the event (see nameNow()).
        QAccessible::Id id = 0;
        // What a text change carries: the position, the text put in and the number of
        // characters taken out.
        int position = -1;
        QString inserted;
        qsizetype removed = 0;
    };

    AnnouncementLog();
    ~AnnouncementLog();
    AnnouncementLog(const AnnouncementLog&) = delete;
    AnnouncementLog& operator=(const AnnouncementLog&) = delete;

    QList<Announcement> take();
    // The name of the object that the announcement named, as it reads now: empty when the
    // object is gone.
    static QString nameNow(const Announcement& announcement);

private:
    QAccessible::UpdateHandler m_previous = nullptr;
};

// Counts the paints a widget receives; owned by the widget.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget* widget);
    // The paints since the last take.
    int take();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_count = 0;
};

} // namespace WindowProbe
