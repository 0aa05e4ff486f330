// Shows the main window with a small plan built and saves a picture of it.
// Usage: QT_QPA_PLATFORM=offscreen main_window_shot out.png
// (or on a display, e.g. xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" main_window_shot out.png)
// Both lists are scrolled to their right end, where the file names are.
#include "bench_window.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallowick"));
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("main_window.png");

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Фото"));
    QDir().mkpath(source);
    for (int i = 1; i <= 24; ++i)
        QFile(source + QStringLiteral("/IMG_20240%1.JPG").arg(i * 37, 4, 10, QLatin1Char('0')))
            .open(QIODevice::WriteOnly);

    BenchWindow window;
    Main& main = window.main;
    const MainControls ui(main);
    main.show();

    window.dialogs.files.folderAnswers.append(FakeFileDialogSystem::FolderAnswer::chosen(source));
    window.dialogs.files.folderAnswers.append(
        FakeFileDialogSystem::FolderAnswer::chosen(dir.filePath(QStringLiteral("Готово"))));
    QTimer::singleShot(200, &main, [&] {
        ui.Command1->click();
        ui.Command2->click();
        ui.Command6->click();
    });
    QTimer::singleShot(500, &main, [&] {
        for (QAbstractScrollArea* list : {static_cast<QAbstractScrollArea*>(ui.Bat1),
                                          static_cast<QAbstractScrollArea*>(ui.Bat2)})
            list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
    });
    QTimer::singleShot(800, &main, [&] {
        const bool saved = main.grab().save(out);
        std::printf("%s %s (window %dx%d, %.0f dpi)\n", saved ? "saved" : "could not save",
                    qPrintable(out), main.width(), main.height(),
                    main.screen()->logicalDotsPerInchX());
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
