#include "WindowProbe.h"

#include "ui/dialogs/ModalSeam.h"

#include <QAbstractButton>
#include <QLabel>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace WindowProbe {

QString labelText(QWidget* window, const QString& name)
{
    auto* label = window->findChild<QLabel*>(name);
    return label ? label->text() : u"<no label %1>"_s.arg(name);
}

QString buttonText(QWidget* window, const QString& name)
{
    auto* button = window->findChild<QAbstractButton*>(name);
    return button ? button->text() : u"<no button %1>"_s.arg(name);
}

void click(QWidget* window, const QString& button)
{
    auto* found = window->findChild<QAbstractButton*>(button);
    QVERIFY2(found, qPrintable(button));
    found->click();
}

void press(QWidget* window, Qt::Key key)
{
    QWidget* focus = window->focusWidget();
    QTest::keyClick(focus ? focus : window, key);
}

void whenShown(const QString& windowClass, std::function<void(QWidget*)> action)
{
    ModalSeam::queue(windowClass, std::move(action));
}

} // namespace WindowProbe
