/*
 * Turns the English and the German Markdown guide into A4 PDF files. writeGuides builds both file
 * names from the language and calls render, which loads the source into a QTextDocument, restyles
 * its tables and prints it. The first failure ends the run and leaves its message in error, so a
 * PDF finished before it stays in place.
 */
#include "Guides.h"

#include <QFile>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

using namespace Qt::StringLiterals;

namespace {

bool render(const QString& source, const QString& target, QString& error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = source + u": "_s + in.errorString();
        return false;
    }
    const QString markdown = QString::fromUtf8(in.readAll());

    QTextDocument document;
    QFont font(u"DejaVu Sans"_s);
    font.setPointSizeF(10);
    document.setDefaultFont(font);
    document.setDefaultStyleSheet(u"code { font-family: 'DejaVu Sans Mono'; }"_s);
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    // Plain ruled tables read better on paper than the default raised cells.
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        // childFrames lists only the frames directly below the root, so a table nested in another
        // frame would keep its default look.
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            QTextTableFormat format = table->format();
            format.setBorderCollapse(true);
            format.setBorder(1);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderBrush(QColor(150, 150, 160));
            format.setCellSpacing(0);
            format.setCellPadding(4);
            table->setFormat(format);
        }
    }

    {
        // The file is complete once the writer is gone.
        QPdfWriter pdf(target);
        pdf.setCreator(u"Velmoran"_s);
        // The first heading names the guide.
        pdf.setTitle(markdown.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('#')).trimmed());
        pdf.setResolution(300);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter));
        // print() paginates a copy of the document and numbers its pages.
        document.print(&pdf);
    }
    // print() returns nothing, so a missing or empty file is the sign of a failed write.
    if (!QFile::exists(target) || QFile(target).size() == 0) {
        error = target + u": no PDF written"_s;
        return false;
    }
    return true;
}

} // namespace

bool writeGuides(const QDir& sources, const QDir& out, QString& error)
{
    // One stem serves both ends: english reads UserGuide_english.md and writes
    // UserGuide_english.pdf.
    for (const QString& language : {u"english"_s, u"deutsch"_s}) {
        const QString name = u"UserGuide_"_s + language;
        if (!render(sources.filePath(name + u".md"_s), out.filePath(name + u".pdf"_s), error))
            return false;
    }
    return true;
}
