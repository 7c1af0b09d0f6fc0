// Build step: renders every image the window uses at its common sizes into PNG files, so the
// program does not parse and draw SVGs while it starts.
// Usage: kesra_render_images <program folder>
#include "platform/Folders.h"
#include "ui/images/Images.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kesra_render_images <program folder>\n");
        return 2;
    }
    platform::Folders::SetProgramFolder(QString::fromLocal8Bit(argv[1]));
    int failed = 0;
    for (const auto& [id, device] : Images::PreRenderedSizes()) {
        const QString out = Images::PreRenderedPath(id, device);
        QDir().mkpath(QFileInfo(out).absolutePath());
        bool fromFile = false;
        const QImage image = Images::RenderImage(id, device, 1.0, &fromFile);
        if (!fromFile || !image.save(out, "PNG")) {
            std::fprintf(stderr, "cannot render %s\n", qPrintable(out));
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
