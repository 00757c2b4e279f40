// Writes the project's pictures, sounds and user guides into the resources folder.
// Usage: vlm_resgen <resources folder> <guides source folder>

#include "Guides.h"
#include "Pictures.h"
#include "Sounds.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: vlm_resgen <resources folder> <guides source folder>\n");
        return 2;
    }
    const QDir out(args.at(1));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "vlm_resgen: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    QString error;
    if (!writePictures(out, error) || !writeSounds(out, error) ||
        !writeGuides(QDir(args.at(2)), out, error)) {
        std::fprintf(stderr, "vlm_resgen: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
