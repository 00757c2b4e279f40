#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// Working the controls of a window in a test, as a person would.
namespace WindowProbe {

QString labelText(QWidget* window, const QString& name);
QString buttonText(QWidget* window, const QString& name);
void click(QWidget* window, const QString& button);
// The key goes where the window's keyboard focus is, or to the window itself.
void press(QWidget* window, Qt::Key key);

// Queues an action for the next modal window of the class (see ModalSeam).
void whenShown(const QString& windowClass, std::function<void(QWidget*)> action);

} // namespace WindowProbe
