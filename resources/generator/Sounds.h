#pragma once

#include <QDir>
#include <QString>

// Synthesises the notification and welcome sounds as 16-bit PCM WAV files.
bool writeSounds(const QDir& out, QString& error);
