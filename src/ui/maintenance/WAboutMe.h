#pragma once

#include "texts/Texts.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// The about window: the product, the installed release and the maker's copyright, with the
// way to the maker's pages and to the update window. At most one is open.
class WAboutMe : public QWidget, public WAboutMeTexts
{
    Q_OBJECT

public:
    // The open about window, else a new one, built, filled and placed.
    static WAboutMe* Instance();

    // The two lines that the identity key writes to the log.
    static QString identityLine();
    static QString addressesLine();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Closed and waiting for its deletion: the next request makes a new window.
    bool m_closed = false;
    WAboutMe();
    void CreateControls();
    void Event_Open();
    bool Event_KeyDown(const QString& key);

    QWidget* m_logo = nullptr;
    QLabel* m_copyright = nullptr;
    bool m_logoPressed = false;
    bool m_copyrightPressed = false;
};
