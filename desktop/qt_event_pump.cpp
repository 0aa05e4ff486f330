#include "desktop/qt_event_pump.h"

#include <QCoreApplication>

#include <chrono>
#include <ctime>

namespace {

// A monotonic clock in nanoseconds; the coarse one where there is one, as it is read from
// memory (a few nanoseconds) and its ticks are finer than the interval.
std::int64_t nowNs()
{
#ifdef CLOCK_MONOTONIC_COARSE
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) == 0)
        return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
#endif
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void QtEventPump::processPending()
{
    const std::int64_t now = nowNs();
    if (now - m_last < IntervalNs && now >= m_last)
        return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_last = nowNs();
}
