#pragma once

#include "texts/Texts.h"

#include "ui/dialogs/DialogFrame.h"

class QLabel;

// Shown while the start reads a whole database file, which takes tens of seconds for a file of
// gigabytes: which file, and how far the reading has come. It asks nothing; the start closes it
// when the reading ends.
class WDatabaseReading : public DialogFrame, public WDatabaseReadingTexts
{
    Q_OBJECT

public:
    // Shown at once, painted before the reading begins.
    explicit WDatabaseReading(const QString& name);
    // The share of the file read, in percent; painted before the reading goes on.
    void showShare(int percent);

protected:
    void Event_KeyDown_Return() override {}

private:
    QString m_name;
    QLabel* m_reading;
};
