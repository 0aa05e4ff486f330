// The real main window (offscreen): a source pick of a 10,000-file folder until the rows
// and their extent are listed and painted, and Create on it until the plan is finished.
// Prints the medians, and how often the destination list was painted during generation.
#include "bench_window.h"

#include "ui/plan_list_box.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFiles = 10000;
constexpr int kRuns = 9;

// Sorts its own copy, so the caller's vector keeps its run order. The vector must not be empty;
// for 9 values the result is v[4].
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the widget still paints as usual while it is counted.
        return false;
    }
};

}  // namespace

int main(int argc, char* argv[])
{
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallowick"));

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Pictures from the summer holiday"));
    const QString destination = dir.filePath(QStringLiteral("renamed"));
    QDir().mkpath(source);
    // Nothing is written, so the files stay empty; 42 gives IMG_00042.JPG.
    for (int i = 0; i < kFiles; ++i) {
        QFile f(source + QStringLiteral("/IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot make the source files\n");
            return 1;
        }
    }

    std::vector<double> pickMs, createMs;
    int paints = 0, rows = 0;
    for (int run = 0; run < kRuns; ++run) {
        // A new window for each run, so that no rows carry over from the one before.
        BenchWindow window;
        Main& main = window.main;
        const MainControls ui(main);
        main.show();
        // Handles the events of showing the window now, which keeps them out of the timed pick.
        QApplication::processEvents();

        window.dialogs.files.folderAnswers.append(
            FakeFileDialogSystem::FolderAnswer::chosen(source));
        auto start = std::chrono::steady_clock::now();
        ui.Command1->click();
        // repaint() paints at once instead of queueing, so the painting of the list falls inside
        // the measured time.
        ui.Bat1->repaint();
        QApplication::processEvents();
        pickMs.push_back(msSince(start));

        window.dialogs.files.folderAnswers.append(
            FakeFileDialogSystem::FolderAnswer::chosen(destination));
        ui.Command2->click();
        QApplication::processEvents();

        PaintCounter counter;
        // A scroll area paints in its viewport, and its scroll bar is a widget of its own, so a
        // filter on the list itself would miss both.
        QWidget* painted[] = {ui.Bat2->viewport(), ui.Bat2->verticalScrollBar()};
        for (QWidget* w : painted)
            w->installEventFilter(&counter);
        start = std::chrono::steady_clock::now();
        // The time stops when click() returns, with no event processing after it: the plan has to
        // be finished inside the click.
        ui.Command6->click();
        createMs.push_back(msSince(start));
        for (QWidget* w : painted)
            w->removeEventFilter(&counter);
        paints = counter.paints;
        rows = ui.Bat2->count();
        // With a wrong row count or a message box the times would measure something else, so no
        // medians are printed.
        if (rows != kFiles || ui.Bat1->count() != kFiles || !window.messages.shown.isEmpty()) {
            std::fprintf(stderr, "unexpected result: %d source rows, %d plan rows\n",
                         ui.Bat1->count(), rows);
            return 1;
        }
    }
    std::printf("source pick of %d files, rows listed with extent and painted: median %.1f ms\n",
                kFiles, median(pickMs));
    std::printf("Create on %d rows until the plan is finished: median %.1f ms (%d repaints of the "
                "plan list and its scroll bar during "
                "generation in the last run)\n",
                kFiles, median(createMs), paints);
    return 0;
}
