#include "app/start_up.h"

#include "desktop/session/session_bus.h"

#include <QByteArray>
#include <QString>

#include <algorithm>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace StartUp {

long raiseDescriptorLimit()
{
#if !defined(_WIN32)
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // An unlimited hard limit cannot be taken as it stands: the kernel's own ceiling
        // then holds, so ask for a large finite number and keep the old limit on refusal.
        if (::setrlimit(RLIMIT_NOFILE, &raised) != 0 && limit.rlim_max == RLIM_INFINITY) {
            raised.rlim_cur = 1 << 20;
            ::setrlimit(RLIMIT_NOFILE, &raised);
        }
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur == RLIM_INFINITY)
        return 1L << 30;
    return long(limit.rlim_cur);
#else
    return -1;
#endif
}

int workerThreadsFor(long limit)
{
    // The window, its toolkit and a dialog need about two dozen descriptors; each worker
    // thread of the toolkit holds one more, and a copy in flight a few.
    constexpr long kBase = 24;
    constexpr long kPerThread = 8;
    constexpr long kPlenty = 256;
    if (limit < 0 || limit >= kPlenty)
        return 0;
    return int(std::max(1L, (limit - kBase) / kPerThread));
}

ToolkitArguments toolkitArguments(int argc, char** argv)
{
    static char fallbackName[] = "tallowick";
    static char* kept[2] = {nullptr, nullptr};
    kept[0] = argc > 0 && argv && argv[0] && argv[0][0] ? argv[0] : fallbackName;
    return {1, kept};
}

std::string setAsideSilentBuses(int timeoutMs)
{
    struct Bus {
        const char* variable;
        const char* what;
        QString address;
    };
    const Bus buses[] = {
        {"DBUS_SESSION_BUS_ADDRESS", "session bus", SessionBus::sessionAddress()},
        {"AT_SPI_BUS_ADDRESS", "accessibility bus", qEnvironmentVariable("AT_SPI_BUS_ADDRESS")},
    };
    std::string said;
    for (const Bus& bus : buses) {
        if (bus.address.isEmpty())
            continue;
        QString why;
        if (SessionBus::probe(bus.address, timeoutMs, &why) != SessionBus::Reach::Silent)
            continue;
        // An address the bus library takes for "no bus" at once.
        qputenv(bus.variable, QByteArrayLiteral("disabled:"));
        said += std::string("tallowick: the ") + bus.what + " (" + bus.address.toStdString() +
            ") gives no answer: " + why.toStdString() +
            "; starting without it (no accessibility; the program's own session prompts).\n";
    }
    return said;
}

}  // namespace StartUp
