#pragma once

#include <QMainWindow>
#include <QVariantMap>

// The main window. Closing it quits the application after the quit confirmation.
class WMain : public QMainWindow
{
    Q_OBJECT

public:
    static WMain* Instance();

    // Status shared with the monitoring engine ("ResourcesChangedFlag").
    QVariantMap DBStatus;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    WMain();
};
