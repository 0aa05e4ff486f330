/*
 * Turns a session action into one call to logind and an error reply into the reason given to the
 * caller. The bus is first probed on a plain socket, then joined through Qt, and only then is the
 * call sent. With an address of its own, a request opens a named connection and leaves it on every
 * way out; otherwise it shares Qt's system bus connection.
 */
#include "desktop/session/logind_session_control.h"

#include "desktop/session/session_bus.h"

#include <utility>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <unistd.h>

namespace {
const char kService[] = "org.freedesktop.login1";
const char kManagerPath[] = "/org/freedesktop/login1";
const char kManagerInterface[] = "org.freedesktop.login1.Manager";
const char kSessionInterface[] = "org.freedesktop.login1.Session";
const char kConnectionName[] = "tallowick-session-control";
}  // namespace

QString LogindSessionControl::systemBusAddress()
{
    const QByteArray given = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    return given.isEmpty() ? QStringLiteral("unix:path=/var/run/dbus/system_bus_socket")
                           : QString::fromLocal8Bit(given);
}

LogindSessionControl::LogindSessionControl(QString busAddress) : m_busAddress(std::move(busAddress))
{}

bool LogindSessionControl::request(SessionAction action, QString* whyNot)
{
    // Gives every failure one way out: the reason is stored only when the caller passed a place
    // for it, and the result is false.
    const auto refuse = [whyNot](const QString& reason) {
        if (whyNot)
            *whyNot = reason;
        return false;
    };
    // The bus library would wait far longer for a bus that takes the connection and says
    // nothing.
    const QString address = m_busAddress.isEmpty() ? systemBusAddress() : m_busAddress;
    QString silence;
    // Only silence ends the request here. Unreachable and Unknown go on to Qt, whose own
    // connection error then gives the reason.
    if (SessionBus::probe(address, SessionBus::kAnswerTimeoutMs, &silence) ==
        SessionBus::Reach::Silent)
        return refuse(QStringLiteral("Служба управления сеансами не отвечает (%1).").arg(silence));
    QDBusConnection bus = m_busAddress.isEmpty()
        ? QDBusConnection::systemBus()
        : QDBusConnection::connectToBus(m_busAddress, QLatin1String(kConnectionName));
    // A bus of the caller's own is left again when the request is done.
    struct Leave {
        // Declared before the interface objects below, so those are destroyed first and the
        // connection name is dropped last, also on the early returns.
        bool own;
        ~Leave()
        {
            if (own)
                QDBusConnection::disconnectFromBus(QLatin1String(kConnectionName));
        }
    } leave {!m_busAddress.isEmpty()};
    if (!bus.isConnected())
        return refuse(QStringLiteral("Служба управления сеансами недоступна: %1")
                          .arg(bus.lastError().message()));
    QDBusInterface manager(QLatin1String(kService), QLatin1String(kManagerPath),
                           QLatin1String(kManagerInterface), bus);
    // Each action must assign this: a message left as constructed is not an ErrorMessage, and the
    // check at the end would take it for success.
    QDBusMessage reply;
    switch (action) {
    case SessionAction::PowerOff:
        // true: logind asks for authorisation where its policy wants it.
        reply = manager.call(QStringLiteral("PowerOff"), true);
        break;
    case SessionAction::Reboot:
        reply = manager.call(QStringLiteral("Reboot"), true);
        break;
    case SessionAction::LogOut: {
        // Asks nothing of the user: the usual time limit holds.
        manager.setTimeout(SessionBus::kAnswerTimeoutMs);
        // logind finds the session from this process's id and returns its object path, to which
        // Terminate is then sent.
        const QDBusReply<QDBusObjectPath> session =
            manager.call(QStringLiteral("GetSessionByPID"), static_cast<quint32>(::getpid()));
        if (!session.isValid())
            return refuse(session.error().message());
        QDBusInterface own(QLatin1String(kService), session.value().path(),
                           QLatin1String(kSessionInterface), bus);
        own.setTimeout(SessionBus::kAnswerTimeoutMs);
        reply = own.call(QStringLiteral("Terminate"));
        break;
    }
    }
    // A call that ran out of time arrives as an error message as well, so here it is a refusal,
    // unlike Pending in SessionBus.
    if (reply.type() == QDBusMessage::ErrorMessage)
        return refuse(reply.errorMessage());
    return true;
}
