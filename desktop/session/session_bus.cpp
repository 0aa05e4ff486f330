#include "desktop/session/session_bus.h"

#ifdef TALLOWICK_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <atomic>
#endif

namespace SessionBus {

Answer call(const QString& busAddress, const Call& call, int timeoutMs, QString* error)
{
#ifdef TALLOWICK_HAVE_DBUS
    // A bus of the caller's own is joined for the call and left again.
    static std::atomic<int> serial {0};
    const QString name = QStringLiteral("tallowick-session-bus-%1").arg(++serial);
    QDBusConnection bus = busAddress.isEmpty() ? QDBusConnection::sessionBus()
                                               : QDBusConnection::connectToBus(busAddress, name);
    struct Leave {
        bool own;
        QString name;
        ~Leave()
        {
            if (own)
                QDBusConnection::disconnectFromBus(name);
        }
    } leave {!busAddress.isEmpty(), name};
    if (!bus.isConnected() || !bus.interface())
        return Answer::Absent;

    const QString service = QLatin1String(call.service);
    bool present = bus.interface()->isServiceRegistered(service).value();
    if (!present && call.activatable) {
        const QDBusReply<QStringList> names =
            bus.interface()->call(QStringLiteral("ListActivatableNames"));
        present = names.isValid() && names.value().contains(service);
    }
    if (!present)
        return Answer::Absent;

    QDBusMessage message =
        QDBusMessage::createMethodCall(service, QLatin1String(call.path),
                                       QLatin1String(call.interface), QLatin1String(call.method));
    message.setArguments(call.arguments);
    const QDBusMessage reply = bus.call(message, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Answer::Done;
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return Answer::Pending;
    if (error)
        *error = reply.errorMessage();
    return Answer::Refused;
#else
    Q_UNUSED(busAddress);
    Q_UNUSED(call);
    Q_UNUSED(timeoutMs);
    Q_UNUSED(error);
    return Answer::Absent;
#endif
}

}  // namespace SessionBus
