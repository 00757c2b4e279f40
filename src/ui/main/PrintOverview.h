#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class WMain;

// The printed overview of the resource list: a header, then one block of four lines per row,
// the list's last row first.
namespace PrintOverview {

// Top of the first page only.
QString header();
// The block of one row from its four cell texts.
QString block(const QString& status, const QString& resource, const QString& connection,
              const QString& lastCheck);
// The blocks of the window's list, in the order they are printed.
QStringList blocks(const WMain& window);

// The texts of the pages: the header opens the first, every page takes whole blocks only, as
// many as `height` (the measured, wrapped height of a text) lets fit into `pageHeight`; a
// block taller than a page gets a page of its own.
QStringList paginate(const QStringList& blocks, const std::function<double(const QString&)>& height,
                     double pageHeight);

} // namespace PrintOverview
