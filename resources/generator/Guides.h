#pragma once

#include <QDir>
#include <QString>

// Renders the Markdown user guides of `sources` to PDF files in `out`.
bool writeGuides(const QDir& sources, const QDir& out, QString& error);
