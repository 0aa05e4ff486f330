#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// A private virtual X server (Xvfb) on a free display for one test executable, with an
// optional window manager. The server ends with the test process, even when it crashes.
class XTestServer {
public:
    ~XTestServer() { stop(); }

    // Starts the server; on failure reason() says why (not installed, did not start).
    bool start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return fail(QStringLiteral("Xvfb is not installed"));
        int fds[2];
        if (pipe(fds) != 0)
            return fail(QStringLiteral("no pipe"));
        const QByteArray program = QFile::encodeName(xvfb);
        const QByteArray fd = QByteArray::number(fds[1]);
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(1);
            const char* argv[] = {"Xvfb",      "-displayfd",  fd.constData(), "-screen",
                                  "0",         "1024x768x24", "-dpi",         "96",
                                  "-nolisten", "tcp",         nullptr};
            execv(program.constData(), const_cast<char* const*>(argv));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return fail(QStringLiteral("no process for Xvfb"));
        }
        // The server writes its display number once it accepts connections.
        QByteArray number;
        pollfd p {fds[0], POLLIN, 0};
        while (poll(&p, 1, 15000) > 0) {
            char buffer[16];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            number.append(buffer, n);
            if (number.endsWith('\n'))
                break;
        }
        close(fds[0]);
        number = number.trimmed();
        if (number.isEmpty()) {
            stop();
            return fail(QStringLiteral("Xvfb did not start"));
        }
        m_display = ':' + number;
        return true;
    }

    // Runs `program` as the window manager on the display; false when it is not installed.
    bool startWindowManager(const QString& program)
    {
        const QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            return fail(program + QStringLiteral(" is not installed"));
        if (!m_home.isValid())
            return fail(QStringLiteral("no folder for the window manager's home"));
        // The manager keeps its settings and log in a home of its own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_DATA_HOME"),
                   m_home.filePath(QStringLiteral(".local/share")));
        m_wm.setProcessEnvironment(env);
        m_wm.setStandardOutputFile(QProcess::nullDevice());
        m_wm.setStandardErrorFile(QProcess::nullDevice());
        m_wm.start(path, {});
        if (!m_wm.waitForStarted(5000))
            return fail(program + QStringLiteral(" did not start"));
        return true;
    }

    void stopWindowManager()
    {
        if (m_wm.state() == QProcess::NotRunning)
            return;
        m_wm.terminate();
        if (!m_wm.waitForFinished(5000)) {
            m_wm.kill();
            m_wm.waitForFinished(2000);
        }
    }

    void stop()
    {
        stopWindowManager();
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    // The server's process once started (to stop and continue it), else -1.
    pid_t pid() const { return m_pid; }
    // ":N" once started.
    const QByteArray& display() const { return m_display; }
    const QString& reason() const { return m_reason; }

private:
    bool fail(const QString& reason)
    {
        m_reason = reason;
        return false;
    }

    pid_t m_pid = -1;
    QByteArray m_display;
    QString m_reason;
    QTemporaryDir m_home;
    QProcess m_wm;
};
