#include "ui/dialogs/DialogFrame.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

DialogFrame::DialogFrame(const QSize& size, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setFixedSize(size);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(232, 232, 232));
    setPalette(background);
}

QString DialogFrame::productTitle(const QString& title)
{
    return QStringLiteral("Velmoran | ") + title;
}

QLabel* DialogFrame::addLabel(const QString& name, const QRect& geometry, bool bold)
{
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QPushButton* DialogFrame::addButton(const QString& name, const QRect& geometry,
                                    const QString& caption, bool bold)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    QFont font = button->font();
    font.setBold(bold);
    button->setFont(font);
    return button;
}

void DialogFrame::addSeparator(const QRect& geometry)
{
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("MyLine1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setGeometry(geometry);
}

void DialogFrame::placeOnScreen(double topFactor)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const double half = area.height() / 2.0;
    const int top = static_cast<int>(half - half * topFactor);
    const int left = static_cast<int>(area.width() / 2.0 - width() / 2.0);
    move(left, top);
}
