#pragma once

#include "texts/Texts.h"

#include "ui/dialogs/DialogFrame.h"

class QLabel;

// Shown while the start reads a whole database file, which takes tens of seconds for a file of
// gigabytes: which file, and how far the reading has come, also to a screen reader (the name of
// the line that says it). It asks nothing; the start closes it when the reading ends.
class WDatabaseReading : public DialogFrame, public WDatabaseReadingTexts
{
    Q_OBJECT

public:
    // Shown at once; painted once the window system has put it on the screen.
    explicit WDatabaseReading(const QString& name);
    // The share of the file read, in percent: painted at once while the window is on the screen.
    void showShare(int percent);

signals:
    // The first time the window has been painted: it is on the screen.
    void painted();

protected:
    void Event_KeyDown_Return() override {}
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QLabel* m_reading;
    bool m_painted = false;
};
