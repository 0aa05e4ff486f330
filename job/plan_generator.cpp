#include "job/plan_generator.h"

#include "job/list_extent.h"
#include "job/plan_list.h"
#include "platform/busy_pointer_guard.h"
#include "platform/event_pump.h"
#include "platform/paths.h"
#include "platform/random_source.h"
#include "platform/sys_error.h"

#include <cmath>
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

int PlanGenerator::numberFor(double r, int count)
{
    // Half to even, written out: this runs for every draw.
    const double x = r * (count - 1);
    int n = static_cast<int>(x);
    const double fraction = x - n;
    if (fraction > 0.5 || (fraction == 0.5 && (n & 1)))
        ++n;
    return n;
}

void PlanGenerator::RndZ()
{
    const int n = m_window.bat1.count();
    // Cell k holds the pass (1..n) that took number k, 0 while free.
    std::vector<int> taken(static_cast<size_t>(std::max(n, 0)), 0);
    for (int pass = 1; pass <= n; ++pass) {
        for (;;) {
            const int number = numberFor(m_services.random.next(), n);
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

void PlanGenerator::Funct()
{
    BusyPointerGuard busy(m_services.pointer);
    RndZ();
}
