#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/types.h>

// A message bus of the test's own (dbus-daemon on a socket in a temporary folder), never
// the user's session bus nor the system bus. It ends with the object, or by itself after a
// minute should the test die.
class PrivateBus {
public:
    ~PrivateBus()
    {
        resume();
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
                               QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                               QStringLiteral("--print-pid")};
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
        if (!QFile::exists(socket))
            return QStringLiteral("dbus-daemon made no socket");
        if (m_daemon.waitForReadyRead(5000))
            m_pid = m_daemon.readLine().trimmed().toLongLong();
        return m_pid > 0 ? QString() : QStringLiteral("dbus-daemon gave no process id");
    }

    // Stops the daemon (SIGSTOP), as a frozen desktop would: the bus still takes connections
    // at the kernel's level and answers nothing. resume() lets it go on.
    bool pause()
    {
        m_paused = m_pid > 0 && ::kill(pid_t(m_pid), SIGSTOP) == 0;
        return m_paused;
    }
    void resume()
    {
        if (m_paused)
            ::kill(pid_t(m_pid), SIGCONT);
        m_paused = false;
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
    qint64 m_pid = 0;
    bool m_paused = false;
};
