#pragma once

#include "platform/FailureEpisode.h"

#include <QString>

// Logs a failure that may repeat on every tick once when it begins, at level "Warning" with
// its error, and once when it ends, at level "Info" with the number of failures.
class FailureLog
{
public:
    // `ends` holds "%1" for the number of failures.
    FailureLog(QString begins, QString ends);

    void failed(const QString& error);
    void recovered();

private:
    FailureEpisode m_episode;
    QString m_begins;
    QString m_ends;
};
