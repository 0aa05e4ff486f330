// Builds a 10,000-row plan with the program's generation and, in the same run, with a
// plain shuffle of 0..N-1 into the same kind of list; prints the ratio of the medians.
// Twice: into the window's list boxes (with the window's event processing after every
// row, offscreen), then into lists in memory; the last line is the in-memory ratio.
#include "fake_busy_pointer.h"
#include "fake_event_pump.h"
#include "fixed_list_metrics.h"
#include "string_plan_list.h"

#include "desktop/qt_event_pump.h"
#include "job/list_extent.h"
#include "job/list_metrics.h"
#include "job/plan_generator.h"
#include "platform/clock_random_source.h"
#include "ui/plan_list_box.h"
#include "ui/window_font.h"
#include "ui/window_list_metrics.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int kRows = 10000;
constexpr int kRuns = 41;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F>
double timeOnce(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

struct Medians {
    double ours;
    double shuffle;
};

// Alternates the two builds so that both see the same machine state.
template <typename MakeList>
Medians measure(const PlanList& bat1, MakeList makeList, EventPump& events,
                const ListMetrics& metrics)
{
    const QString folder = QStringLiteral("/home/user/Pictures/renamed");
    const QString extension = QStringLiteral("jpg");
    ClockRandomSource random;
    FakeBusyPointer pointer;
    std::mt19937_64 engine(12345);
    std::vector<double> ours, shuffle;
    for (int run = 0; run < kRuns; ++run) {
        auto a = makeList();
        PlanWindow window {const_cast<PlanList&>(bat1), *a, [] { return QString(); },
                           [&] { return folder; }, [&] { return extension; }};
        PlanGenerator generator(window, {random, events, pointer, metrics});
        ours.push_back(timeOnce([&] { generator.RndZ(); }));

        auto b = makeList();
        shuffle.push_back(timeOnce([&] {
            std::vector<int> numbers(static_cast<size_t>(bat1.count()));
            std::iota(numbers.begin(), numbers.end(), 0);
            std::shuffle(numbers.begin(), numbers.end(), engine);
            for (int n : numbers)
                b->append(PlanGenerator::destinationRow(window.folCon(), n, window.text1()));
            applyListExtent(*b, metrics);
        }));
        if (a->count() != kRows || b->count() != kRows)
            std::exit(1);
    }
    return {median(ours), median(shuffle)};
}

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList sources;
    for (int i = 0; i < kRows; ++i)
        sources.append(QStringLiteral("/home/user/Pictures/holiday/IMG_%1.JPG").arg(i));
    StringPlanList bat1(sources);

    QWidget window;
    window.setFont(windowFont());
    window.resize(473, 353);
    window.show();
    QtEventPump windowEvents;
    WindowListMetrics windowMetrics(window);
    const Medians inWindow = measure(
        bat1,
        [&] {
            auto list = std::make_unique<PlanListBox>(&window);
            list->setGeometry(200, 16, 153, 232);
            list->show();
            return list;
        },
        windowEvents, windowMetrics);

    FakeEventPump events;
    FixedListMetrics metrics;  // 7 pixels a character, 15 twips a pixel
    const Medians inMemory = measure(
        bat1, [] { return std::make_unique<StringPlanList>(); }, events, metrics);

    std::printf("rows: %d, runs: %d\n", kRows, kRuns);
    std::printf("window lists: plan median %.3f ms, shuffle median %.3f ms, ratio %.2f\n",
                inWindow.ours, inWindow.shuffle, inWindow.ours / inWindow.shuffle);
    std::printf("lists in memory: plan median %.3f ms, shuffle median %.3f ms\n", inMemory.ours,
                inMemory.shuffle);
    std::printf("plan/shuffle ratio: %.2f\n", inMemory.ours / inMemory.shuffle);
    return 0;
}
