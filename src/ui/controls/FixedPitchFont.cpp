#include "ui/controls/FixedPitchFont.h"

#include <QFontDatabase>
#include <QStringList>

using namespace Qt::StringLiterals;

QFont fixedPitchFont()
{
    // Ask for fixed pitch by name as well: the system's "monospace" can resolve to a font that
    // does not declare itself fixed-pitch, and the columns must line up.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setFamilies({u"DejaVu Sans Mono"_s, u"Liberation Mono"_s, fixed.family()});
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    return fixed;
}
