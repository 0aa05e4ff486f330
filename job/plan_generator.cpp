#include "job/plan_generator.h"

#include "job/list_extent.h"
#include "job/plan_list.h"
#include "platform/busy_pointer_guard.h"
#include "platform/clock_random_source.h"
#include "platform/event_pump.h"
#include "platform/paths.h"
#include "platform/sys_error.h"

#include <cmath>
#include <type_traits>
#include <vector>

PlanGenerator::PlanGenerator(const PlanWindow& window, const Services& services)
    : m_window(window), m_services(services)
{}

QString PlanGenerator::destinationRow(const QString& folder, int number, const QString& extension)
{
    if (number < 0 || number > 9999)
        throw SysError(ErrorNumber::InvalidArgument);
    QString out;
    out.reserve(folder.size() + 6 + extension.size());
    out += folder;
    out += kPathSeparator;
    out += QChar(u'0' + number / 1000);
    out += QChar(u'0' + number / 100 % 10);
    out += QChar(u'0' + number / 10 % 10);
    out += QChar(u'0' + number % 10);
    out += QLatin1Char('.');
    out += extension;
    return out;
}

template <typename Random>
void PlanGenerator::generate(Random& random)
{
    // The program's own source is drawn one draw ahead: the work of the next draw then
    // overlaps the test of this one, also when that test went the unexpected way. The one
    // draw too many at the end is never used. Any other source is drawn exactly as often
    // as numbers are tried.
    constexpr bool ahead = std::is_same_v<Random, ClockRandomSource>;
    const int n = m_window.bat1.count();
    // Cell k holds the pass (1..n) that took number k, 0 while free.
    std::vector<int> taken(static_cast<size_t>(std::max(n, 0)), 0);
    int drawn = ahead && n > 0 ? numberFor(random.next(), n) : 0;
    for (int pass = 1; pass <= n; ++pass) {
        for (;;) {
            int number;
            if constexpr (ahead) {
                number = drawn;
                drawn = numberFor(random.next(), n);
            } else {
                number = numberFor(random.next(), n);
            }
            if (number < 0 || number >= n)
                throw SysError(ErrorNumber::SubscriptOutOfRange);
            int& cell = taken[static_cast<size_t>(number)];
            if (cell != 0)
                continue;
            cell = pass;
            m_window.bat2.append(destinationRow(m_window.folCon(), number, m_window.text1()));
            break;
        }
        m_services.events.processPending();
    }
    applyListExtent(m_window.bat2, m_services.metrics);
}

void PlanGenerator::RndZ()
{
    // A plan draws about N·ln N times: the program's own source is drawn from without a
    // virtual call, its draws inlined into the loop.
    if (auto* clock = dynamic_cast<ClockRandomSource*>(&m_services.random))
        generate(*clock);
    else
        generate(m_services.random);
}

void PlanGenerator::Funct()
{
    BusyPointerGuard busy(m_services.pointer);
    RndZ();
}
