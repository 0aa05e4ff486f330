/*
 * Turns a request to power off, reboot or log out into blocking calls to logind on the system bus.
 * Power off and reboot go straight to the manager object, while logging out first asks it for the
 * session to end. A failure at any step gives false, with the reason in the caller's string.
 */
#include "platform/logind_session_control.h"


#ifdef TALLOWICK_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <unistd.h>
#endif

namespace {
const char kService[] = "org.freedesktop.login1";
const char kManagerPath[] = "/org/freedesktop/login1";
const char kManagerInterface[] = "org.freedesktop.login1.Manager";
const char kSessionInterface[] = "org.freedesktop.login1.Session";
}  // namespace

// `whyNot` may be null, and is left untouched on success.
bool LogindSessionControl::request(SessionAction action, QString* whyNot)
{
#ifdef TALLOWICK_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        if (whyNot)
            *whyNot = QStringLiteral("Служба управления сеансами недоступна: %1").arg(bus.lastError().message());
        return false;
    }
    QDBusInterface manager(QLatin1String(kService), QLatin1String(kManagerPath), QLatin1String(kManagerInterface), bus);
    QDBusMessage reply;
    switch (action) {
    case SessionAction::PowerOff:
        // true: logind asks for authorisation interactively where its policy wants it.
        reply = manager.call(QStringLiteral("PowerOff"), true);
        break;
    case SessionAction::Reboot:
        reply = manager.call(QStringLiteral("Reboot"), true);
        break;
    case SessionAction::LogOut: {
        // The cast matters: D-Bus matches argument types, and a plain pid_t would go out as a
        // signed integer where logind expects an unsigned one.
        QDBusReply<QDBusObjectPath> session =
            manager.call(QStringLiteral("GetSessionByPID"), static_cast<quint32>(::getpid()));
        if (!session.isValid()) {
            if (whyNot)
                *whyNot = session.error().message();
            return false;
        }
        QDBusInterface own(QLatin1String(kService), session.value().path(), QLatin1String(kSessionInterface), bus);
        reply = own.call(QStringLiteral("Terminate"));
        break;
    }
    }
    // Anything but an error reply counts as success: logind took the request, which need not be
    // carried out yet.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (whyNot)
            *whyNot = reply.errorMessage();
        return false;
    }
    return true;
#else
    Q_UNUSED(action);
    if (whyNot)
        *whyNot = QStringLiteral("Управление сеансом в этой системе недоступно.");
    return false;
#endif
}
