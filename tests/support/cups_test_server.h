#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private CUPS scheduler for one test executable, run by scripts/cups_test_server.sh in a
// folder of its own. The scheduler ends by itself after its lifetime, so a crashed test
// leaves nothing running. The test target defines TALLOWICK_SOURCE_DIR.
class CupsTestServer {
public:
    bool isValid() const { return m_dir.isValid(); }

    // Starts the scheduler with `queues`, the first one the default. On success output() is the
    // server's address for CUPS_SERVER; otherwise it is the reason, and exitCode() is 3 when
    // CUPS or its PDF driver is not installed.
    bool start(const QStringList& queues, const QByteArray& lifetimeSeconds)
    {
        qputenv("TALLOWICK_CUPS_LIFETIME", lifetimeSeconds);
        m_started = run(QStringList {QStringLiteral("start"), m_dir.path()} + queues);
        return m_started;
    }

    void stop()
    {
        run({QStringLiteral("stop"), m_dir.path()});
        m_started = false;
    }

    bool started() const { return m_started; }
    const QString& output() const { return m_output; }
    int exitCode() const { return m_exitCode; }

private:
    // Runs the server script; false with the reason when it could not.
    bool run(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(
            QStringLiteral("bash"),
            QStringList {QStringLiteral(TALLOWICK_SOURCE_DIR "/scripts/cups_test_server.sh")} +
                arguments);
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(2000);
            m_output = QStringLiteral("the CUPS server script did not finish");
            m_exitCode = -1;
            return false;
        }
        m_output = QString::fromLocal8Bit(process.readAll()).trimmed();
        m_exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return m_exitCode == 0;
    }

    QTemporaryDir m_dir {QStringLiteral("/tmp/tallowick-cups-XXXXXX")};
    QString m_output;
    int m_exitCode = 0;
    bool m_started = false;
};
