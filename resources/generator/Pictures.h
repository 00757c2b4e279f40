#pragma once

#include <QDir>
#include <QString>

// Draws every picture of the application and writes it as PNG under its file name.
bool writePictures(const QDir& out, QString& error);
