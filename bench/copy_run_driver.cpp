// Drives the Start command without a display: lists a folder into a source list, plans
// NNNN.bin names in an empty folder and runs the copy as the Start button does, with the
// progress window shown and repainted after every row. Prints the run's wall time.
//
//   copy_run_driver run SRC DST      copy SRC's files into DST
//   copy_run_driver make DIR N BYTES make N files of BYTES pseudo-random bytes in DIR
#include "desktop/qt_message_boxes.h"
#include "job/copy_run.h"
#include "job/plan_window.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/posix_file_system.h"
#include "ui/plan_list_box.h"
#include "ui/progress_window_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <random>

namespace {

int make(const QString& dir, int count, qint64 bytes)
{
    if (!QDir().mkpath(dir))
        return 1;
    std::mt19937_64 gen(12345);
    QByteArray data(bytes, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        auto* words = reinterpret_cast<quint64*>(data.data());
        for (qint64 k = 0; k < bytes / 8; ++k)
            words[k] = gen();
        QFile f(joinPath(dir, QStringLiteral("src%1.dat").arg(i, 5, 10, QChar(u'0'))));
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != bytes)
            return 1;
    }
    return 0;
}

int run(const QString& src, const QString& dst)
{
    PosixFileSystem fs;
    QtMessageBoxes boxes;
    QWidget main;
    PlanListBox bat1(&main), bat2(&main);
    auto search = fs.search(joinPath(src, QStringLiteral("*.*")), FileAttr::Normal);
    int n = 0;
    while (auto name = search->next()) {
        bat1.append(joinPath(src, *name));
        bat2.append(joinPath(dst, QStringLiteral("%1.bin").arg(n++, 4, 10, QChar(u'0'))));
    }
    main.show();
    const PlanWindow window {bat1, bat2, [&] { return src; }, [&] { return dst; },
                             [] { return QStringLiteral("bin"); }};
    ProgressWindowView progress(main);
    CopyRun copy(window, fs, boxes);
    QElapsedTimer timer;
    timer.start();
    const int failures = copy.run(progress, [&] { main.hide(); });
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("rows %d failures %d seconds %.6f\n", n, failures, seconds);
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("run"))
        return run(args[2], args[3]);
    if (args.size() == 5 && args[1] == QLatin1String("make"))
        return make(args[2], args[3].toInt(), args[4].toLongLong());
    std::fputs("usage: copy_run_driver run SRC DST | make DIR N BYTES\n", stderr);
    return 2;
}
