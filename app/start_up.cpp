#include "app/start_up.h"

#include "desktop/session/session_bus.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <system_error>

#include <fontconfig/fontconfig.h>
#include <sys/resource.h>

namespace StartUp {

long raiseDescriptorLimit()
{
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
    kept[0] = argc > 0 && argv && argv[0] && (argv[0][0] != 0) ? argv[0] : fallbackName;
    return {1, kept};
}

std::string setAsideSilentBuses(int timeoutMs)
{
    // An address the bus library takes for "no bus" at once.
    const QByteArray none = QByteArrayLiteral("disabled:");
    const auto said = [](const char* what, const QString& address, const QString& why,
                         const char* without) {
        return std::string("tallowick: the ") + what + " (" + address.toStdString() +
            ") gives no answer: " + why.toStdString() + "; starting without " + without + ".\n";
    };
    std::string text;
    QString why;
    const QString session = SessionBus::sessionAddress();
    const QString accessibility = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    // One connection to the session bus tells of the bus and, where no accessibility bus is
    // given, of the accessibility service the toolkit would ask it for.
    SessionBus::Reach bus = SessionBus::Reach::Unreachable;
    SessionBus::Reach service = SessionBus::Reach::Unreachable;
    if (!session.isEmpty() && accessibility.isEmpty())
        service = SessionBus::accessibilityProbe(session, timeoutMs, &why, &bus);
    else if (!session.isEmpty())
        bus = SessionBus::probe(session, timeoutMs, &why);
    if (bus == SessionBus::Reach::Silent) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", none);
        text += said("session bus", session, why,
                     "it (no accessibility; the program's own session prompts)");
    } else if (service == SessionBus::Reach::Silent) {
        // The toolkit asks the session bus for the accessibility bus and waits for it.
        qputenv("AT_SPI_BUS_ADDRESS", none);
        text += said("accessibility service on the session bus", session, why, "accessibility");
    }
    if (!accessibility.isEmpty() &&
        SessionBus::probe(accessibility, timeoutMs, &why) == SessionBus::Reach::Silent) {
        qputenv("AT_SPI_BUS_ADDRESS", none);
        text += said("accessibility bus", accessibility, why, "accessibility");
    }
    return text;
}

FontsWarmUp::FontsWarmUp()
{
    // The library makes its configuration current once, whichever thread asks first; a
    // thread that cannot start only leaves the reading to the toolkit.
    try {
        m_thread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {}
}

FontsWarmUp::~FontsWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}

}  // namespace StartUp
