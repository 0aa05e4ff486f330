// Drives the Start command on the platform QT_QPA_PLATFORM names (offscreen, or an X server
// as users have it): lists a folder into a source list, plans NNNN.bin names in an empty
// folder and runs the copy as the Start button does, with the progress window shown and
// repainted after every row. Prints the run's wall time and, of it, the time of the flush of
// the destination at the end.
//
//   copy_run_driver run SRC DST      copy SRC's files into DST
//   copy_run_driver engine SRC DST   the same with nothing done for a row's text and repaint
//   copy_run_driver repaint N        only the text and repaint of N rows, per row
//   copy_run_driver make DIR N BYTES make N files of BYTES pseudo-random bytes in DIR
#include "desktop/qt_message_boxes.h"
#include "job/copy_run.h"
#include "job/plan_window.h"
#include "job/progress_view.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/posix_file_system.h"
#include "ui/plan_list_box.h"
#include "ui/progress_window_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <clocale>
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

// The progress window with a row's text and repaint left out: the engine alone.
class NoRowPaint : public ProgressView {
public:
    explicit NoRowPaint(ProgressView& real) : m_real(real) {}
    void show() override { m_real.show(); }
    void setText(const QString&) override {}
    void repaint() override {}
    void setTag(const QString& tag) override { m_real.setTag(tag); }
    void setToolTip(const QString& tip) override { m_real.setToolTip(tip); }

private:
    ProgressView& m_real;
};

// The real file system, timing the flush of the folders it opens.
class TimedFlushFileSystem : public PosixFileSystem {
public:
    double flushSeconds = 0;

    std::unique_ptr<DestinationFolder> openDestination(const QString& path) override
    {
        return std::make_unique<Timed>(PosixFileSystem::openDestination(path), flushSeconds);
    }

private:
    class Timed : public DestinationFolder {
    public:
        Timed(std::unique_ptr<DestinationFolder> real, double& seconds)
            : m_real(std::move(real)), m_seconds(seconds)
        {}
        bool copyInto(const QString& existing, const QString& name) noexcept override
        {
            return m_real->copyInto(existing, name);
        }
        bool flush() noexcept override
        {
            QElapsedTimer timer;
            timer.start();
            const bool ok = m_real->flush();
            m_seconds += timer.nsecsElapsed() / 1e9;
            return ok;
        }
        bool copiesAhead() const noexcept override { return m_real->copiesAhead(); }

    private:
        std::unique_ptr<DestinationFolder> m_real;
        double& m_seconds;
    };
};

int run(const QString& src, const QString& dst, bool paint)
{
    TimedFlushFileSystem fs;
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
    NoRowPaint engineOnly(progress);
    CopyRun copy(window, fs, boxes);
    QElapsedTimer timer;
    timer.start();
    const int failures =
        copy.run(paint ? static_cast<ProgressView&>(progress) : engineOnly, [&] { main.hide(); });
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("rows %d failures %d seconds %.6f flush %.6f\n", n, failures, seconds,
                fs.flushSeconds);
    return failures == 0 ? 0 : 1;
}

// What the run does on the progress window for each row, alone.
int repaint(int rows)
{
    QWidget main;
    main.show();
    ProgressWindowView progress(main);
    progress.show();
    main.hide();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rows; ++i) {
        progress.setText(CopyRun::progressText(i + 1, rows, i / 100));
        progress.repaint();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("rows %d repaint per row %.2f us seconds %.6f\n", rows, seconds * 1e6 / rows,
                seconds);
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The toolkit takes the user's locale; the figures keep a decimal point for the scripts.
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("run"))
        return run(args[2], args[3], true);
    if (args.size() == 4 && args[1] == QLatin1String("engine"))
        return run(args[2], args[3], false);
    if (args.size() == 3 && args[1] == QLatin1String("repaint"))
        return repaint(args[2].toInt());
    if (args.size() == 5 && args[1] == QLatin1String("make"))
        return make(args[2], args[3].toInt(), args[4].toLongLong());
    std::fputs("usage: copy_run_driver run|engine SRC DST | repaint N | make DIR N BYTES\n",
               stderr);
    return 2;
}
