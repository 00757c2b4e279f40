/*
 * Builds and tears down the state a preferences-window test runs on. Folders come first, then the
 * default configuration, then the database, and teardown closes windows while workspace and state
 * still exist.
 */
#include "PreferencesSession.h"
#include "WindowProbe.h"

#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "ui/WindowAccess.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/preferences/WManageConfiguration.h"

#include <QApplication>
#include <QtTest>

PreferencesSession::PreferencesSession()
{
    m_workspace.makeFolders();
    m_app.ConfigDetails = buildConfiguration();
    // A failed creation skips the load and leaves isReady() false.
    m_ready = MyIdentity::DatabaseCreate() && MyIdentity::ConfigLoad();
}

PreferencesSession::~PreferencesSession()
{
    closeWindows();
}

WManageConfiguration* PreferencesSession::open()
{
    WindowAccess::showPreferences();
    WManageConfiguration* window = WManageConfiguration::Instance();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        qWarning("the preferences window did not become active");
    return window;
}

void PreferencesSession::closeWindows()
{
    WindowProbe::closePreferencesWindows();
    ModalSeam::clear();
    // Deferred deletions wait for an event loop, so they are delivered here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
