#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

// A message bus of the test's own (dbus-daemon on a socket in a temporary folder), never
// the user's session bus nor the system bus. It ends with the object, or by itself after a
// minute should the test die.
class PrivateBus {
public:
    ~PrivateBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(3000);
        }
    }

    static QString daemonPath()
    {
        return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    }

    // Starts the bus; an empty text when it runs, otherwise what went wrong.
    QString start()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        const QString socket = m_dir.filePath(QStringLiteral("bus"));
        m_address = QStringLiteral("unix:path=") + socket;
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile conf(config);
        if (!conf.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write ") + config;
        conf.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>" +
                   m_address.toUtf8() +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        conf.close();
        QStringList arguments {daemonPath(), QStringLiteral("--config-file=") + config,
                               QStringLiteral("--nofork"), QStringLiteral("--nopidfile")};
        const QString timeout = QStandardPaths::findExecutable(QStringLiteral("timeout"));
        if (!timeout.isEmpty())
            arguments.prepend(QStringLiteral("60"));
        m_daemon.setProgram(timeout.isEmpty() ? arguments.takeFirst() : timeout);
        m_daemon.setArguments(arguments);
        m_daemon.start();
        if (!m_daemon.waitForStarted(5000))
            return QStringLiteral("dbus-daemon did not start");
        for (int i = 0; i < 500 && !QFile::exists(socket); ++i)
            QThread::msleep(10);
        return QFile::exists(socket) ? QString() : QStringLiteral("dbus-daemon made no socket");
    }

    QString address() const { return m_address; }
    // The address of a bus that is not there.
    QString missingAddress() const
    {
        return QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-such-bus"));
    }

private:
    QTemporaryDir m_dir;
    QString m_address;
    QProcess m_daemon;
};
