#include "ui/main/ToolbarMain.h"

#include "texts/Texts.h"
#include "ui/resources/ProjectResources.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QPixmap>

using namespace Qt::StringLiterals;

ToolbarMain::ToolbarMain(QWidget* parent) : QToolBar(parent)
{
    setObjectName(u"TBWMain"_s);
    setAccessibleName(u"Main toolbar"_s);
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
    setContextMenuPolicy(Qt::PreventContextMenu);

    using namespace ProjectResources;
    addButton(u"TIResourceAdd"_s, SayProject::TIResourceAdd(), ResourceAdd());
    addButton(u"TIResourceClone"_s, SayProject::TIResourceClone(), ResourceClone());
    addButton(u"TIResourceDelete"_s, SayProject::TIResourceDelete(), ResourceDelete());
    addNamedSeparator(u"TISeparator1"_s);
    addSpace(u"TISpace1"_s);
    addButton(u"TIResourceEdit"_s, SayProject::TIResourceEdit(), ResourceEdit());
    addButton(u"TIResourceCheckNow"_s, SayProject::TIResourceCheckNow(), ResourceCheckNow());
    addNamedSeparator(u"TISeparator2"_s);
    addSpace(u"TISpace2"_s);
    addButton(u"TIResourcePause"_s, SayProject::TIResourcePause(), ResourceResume());
    addButton(u"TIResourceReset"_s, SayProject::TIResourceReset(), ResourceReset());
    addNamedSeparator(u"TISeparator3"_s);
    addSpace(u"TISpace3"_s);
    addButton(u"TIResourceStats"_s, SayProject::TIResourceStats(), ResourceStats());
}

QAction* ToolbarMain::item(const QString& name) const
{
    for (QAction* action : m_items) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

QAction* ToolbarMain::addButton(const QString& name, const QString& caption, const QPixmap* icon)
{
    QAction* action = addAction(caption);
    action->setObjectName(name);
    // Only adding stays enabled until the list reports a selection.
    action->setEnabled(name == u"TIResourceAdd"_s);
    if (icon)
        action->setIcon(QIcon(*icon));
    connect(action, &QAction::triggered, this, [this, name] { emit itemClicked(name); });
    if (QWidget* button = widgetForAction(action)) {
        button->setObjectName(name);
        button->setAccessibleName(caption);
        // The items carry no hover tip; a tool button would otherwise show its caption as one.
        button->installEventFilter(this);
    }
    m_items.append(action);
    return action;
}

bool ToolbarMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && watched != this)
        return true;
    return QToolBar::eventFilter(watched, event);
}

QAction* ToolbarMain::addNamedSeparator(const QString& name)
{
    QAction* action = addSeparator();
    action->setObjectName(name);
    m_items.append(action);
    return action;
}

QAction* ToolbarMain::addSpace(const QString& name)
{
    auto* space = new QWidget(this);
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    space->setObjectName(name);
    QAction* action = addWidget(space);
    action->setObjectName(name);
    action->setText(u"Untitled"_s);
    m_items.append(action);
    return action;
}
