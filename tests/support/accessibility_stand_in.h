#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QString>

// The desktop's accessibility service (org.a11y.Bus, /org/a11y/bus) on a bus of the test's
// own: one that answers every call as a running service does (accessibility off), or one that
// takes every call and never answers, as a frozen one.
class AccessibilityStandIn : public QDBusVirtualObject {
public:
    // Empty when it is on the bus, otherwise what went wrong.
    QString start(const QString& busAddress, bool answers)
    {
        m_answers = answers;
        m_bus =
            QDBusConnection::connectToBus(busAddress, QStringLiteral("tallowick-a11y-stand-in"));
        if (!m_bus.isConnected())
            return m_bus.lastError().message();
        if (!m_bus.registerVirtualObject(QStringLiteral("/org/a11y/bus"), this) ||
            !m_bus.registerService(QStringLiteral("org.a11y.Bus")))
            return QStringLiteral("cannot take org.a11y.Bus");
        return {};
    }
    ~AccessibilityStandIn() override
    {
        if (m_bus.isConnected())
            QDBusConnection::disconnectFromBus(m_bus.name());
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (m_answers)
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(false))));
        return true;  // taken, answered or not
    }

private:
    QDBusConnection m_bus {QString()};
    bool m_answers = true;
};
