// Builds a 10,000-row plan with the program's generation and, in the same run, with a
// plain shuffle of 0..N-1 into the same kind of list; prints the ratio of the medians.
#include "job/list_extent.h"
#include "job/list_metrics.h"
#include "job/plan_generator.h"
#include "job/string_plan_list.h"
#include "platform/busy_pointer.h"
#include "platform/clock_random_source.h"
#include "platform/event_pump.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

namespace {

struct NoEvents : EventPump {
    void processPending() override {}
};
struct NoPointer : BusyPointer {
    void setBusy(bool) override {}
};
struct CharMetrics : ListMetrics {
    double textWidthPixels(const QString& text) const override { return text.size() * 7.0; }
    double twipsPerPixelX() const override { return 15.0; }
};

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
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main()
{
    QStringList sources;
    for (int i = 0; i < kRows; ++i)
        sources.append(QStringLiteral("/home/user/Pictures/holiday/IMG_%1.JPG").arg(i));
    const QString folder = QStringLiteral("/home/user/Pictures/renamed");
    const QString extension = QStringLiteral("jpg");

    StringPlanList bat1(sources);
    ClockRandomSource random;
    NoEvents events;
    NoPointer pointer;
    CharMetrics metrics;
    std::mt19937_64 engine(12345);

    std::vector<double> ours, shuffle;
    for (int run = 0; run < kRuns; ++run) {
        // Alternate the two so that both see the same machine state.
        StringPlanList a;
        PlanWindow window{bat1, a, [] { return QString(); }, [&] { return folder; },
                          [&] { return extension; }};
        PlanGenerator generator(window, {random, events, pointer, metrics});
        ours.push_back(timeOnce([&] { generator.RndZ(); }));

        StringPlanList b;
        shuffle.push_back(timeOnce([&] {
            std::vector<int> numbers(static_cast<size_t>(bat1.count()));
            std::iota(numbers.begin(), numbers.end(), 0);
            std::shuffle(numbers.begin(), numbers.end(), engine);
            for (int n : numbers)
                b.append(PlanGenerator::destinationRow(window.folCon(), n, window.text1()));
            applyListExtent(b, metrics);
        }));
        if (a.count() != kRows || b.count() != kRows)
            return 1;
    }

    const double mOurs = median(ours), mShuffle = median(shuffle);
    std::printf("rows: %d, runs: %d\n", kRows, kRuns);
    std::printf("plan median: %.3f ms\n", mOurs);
    std::printf("shuffle median: %.3f ms\n", mShuffle);
    std::printf("plan/shuffle ratio: %.2f\n", mOurs / mShuffle);
    return 0;
}
