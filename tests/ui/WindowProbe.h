#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QPlatformTheme;

// Working the controls of a window in a test, as a person would.
namespace WindowProbe {

QString labelText(QWidget* window, const QString& name);
QString buttonText(QWidget* window, const QString& name);
void click(QWidget* window, const QString& button);
// The name a screen reader reads for the control.
QString spokenName(QWidget* control);
// The key goes where the window's keyboard focus is, or to the window itself.
void press(QWidget* window, Qt::Key key);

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
