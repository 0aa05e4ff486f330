#include "app/display_check.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (!displayAvailable()) {
        std::fputs("Tallowick needs a graphical display, and none was found (DISPLAY and\n"
                   "WAYLAND_DISPLAY are not set). Start it from a desktop session, or over SSH\n"
                   "with X forwarding (ssh -X), or in a virtual display:\n"
                   "    xvfb-run -a build/app/tallowick\n",
                   stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallowick"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tallowick"));
    window.show();
    return app.exec();
}
