#pragma once

#include "core/AppState.h"
#include "support/TestWorkspace.h"

class WManageConfiguration;

// What a test of the preferences window starts from: a fresh workspace with the settings
// database of the defaults, loaded into a new application state. Every preferences window it
// leaves open is closed without questions, and deleted, before the workspace goes.
class PreferencesSession
{
public:
    PreferencesSession();
    ~PreferencesSession();
    PreferencesSession(const PreferencesSession&) = delete;
    PreferencesSession& operator=(const PreferencesSession&) = delete;

    // False when the settings database could not be made or read; test with QVERIFY first.
    bool isReady() const { return m_ready; }
    TestWorkspace& workspace() { return m_workspace; }
    AppState& app() { return m_app; }

    // Opens the window as the menu does and waits for its first activation.
    static WManageConfiguration* open();
    static void closeWindows();

private:
    TestWorkspace m_workspace; // first: the paths must point into it before anything else
    AppState m_app;
    bool m_ready = false;
};
