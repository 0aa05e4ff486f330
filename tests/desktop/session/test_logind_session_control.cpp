// The session requests as D-Bus calls, against a stand-in for logind on a private bus of
// the test's own (never the system bus: nothing is ever shut down).
#include "desktop/session/logind_session_control.h"
#include "file_helpers.h"
#include "silent_socket.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <unistd.h>

namespace {

// What the stand-in was asked; read by the test after the request returned.
struct Calls {
    QMutex mutex;
    QStringList names;
    QList<bool> interactive;
    quint32 pid = 0;
    // Read by note() alone, so it turns down PowerOff and Reboot; GetSessionByPID and Terminate
    // succeed whatever it holds.
    bool refuse = false;
};

// The class info sets the interface name the slots are exported under, which has to be logind's
// own for a caller to reach them. QDBusContext is what lets a slot answer its current call with an
// error.
class FakeManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit FakeManager(Calls& calls) : m_calls(calls) {}
public slots:
    void PowerOff(bool interactive) { note(QStringLiteral("PowerOff"), interactive); }
    void Reboot(bool interactive) { note(QStringLiteral("Reboot"), interactive); }
    QDBusObjectPath GetSessionByPID(quint32 pid)
    {
        QMutexLocker lock(&m_calls.mutex);
        m_calls.names.append(QStringLiteral("GetSessionByPID"));
        m_calls.pid = pid;
        // Must be the same path that initTestCase registers the session object under, or the
        // Terminate that follows would reach no object.
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_37"));
    }

private:
    // Records the call before deciding on it, so a refused request is listed too. With refuse set,
    // the explicit error takes the place of the empty reply that Qt otherwise sends when a void
    // slot returns.
    void note(const QString& name, bool interactive)
    {
        QMutexLocker lock(&m_calls.mutex);
        m_calls.names.append(name);
        m_calls.interactive.append(interactive);
        if (m_calls.refuse)
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                           QStringLiteral("Interactive authentication required."));
    }
    Calls& m_calls;
};

// An object of its own because Terminate belongs to another interface and another path than the
// manager's methods. A log out reaches it through the path GetSessionByPID returned.
class FakeSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
public:
    explicit FakeSession(Calls& calls) : m_calls(calls) {}
public slots:
    void Terminate()
    {
        QMutexLocker lock(&m_calls.mutex);
        m_calls.names.append(QStringLiteral("Terminate"));
    }

private:
    Calls& m_calls;
};

}  // namespace

class TestLogindSessionControl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // A skip here skips the tests too, but cleanupTestCase still runs; that is why it checks
        // manager and the state of the bus process.
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        QVERIFY(dir.isValid());
        address = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("bus"));
        const QString config = dir.filePath(QStringLiteral("bus.conf"));
        // The policy lets any connection own any name and send to any destination. Without the own
        // rule the daemon would not let the test take the name org.freedesktop.login1.
        QVERIFY(writeFile(
            config,
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>" +
                address.toUtf8() +
                "</listen>"
                "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                "eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n"));
        QStringList arguments {daemon, QStringLiteral("--config-file=") + config,
                               QStringLiteral("--nofork"), QStringLiteral("--nopidfile")};
        // The bus ends by itself after a minute should this test die.
        const QString timeout = QStandardPaths::findExecutable(QStringLiteral("timeout"));
        if (!timeout.isEmpty())
            arguments.prepend(QStringLiteral("60"));
        // takeFirst() removes the daemon from the list, so the program has to be set before the
        // arguments. With timeout found the command is "timeout 60 dbus-daemon ..."; without it,
        // "dbus-daemon ...".
        bus.setProgram(timeout.isEmpty() ? arguments.takeFirst() : timeout);
        bus.setArguments(arguments);
        bus.start();
        QVERIFY(bus.waitForStarted(5000));
        // A started process is not yet listening; the socket file appears once the daemon has
        // bound its address, and connecting before that would fail.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(QStringLiteral("bus"))), 5000);

        // The stand-in answers on a thread of its own, since each request blocks the caller.
        service.start();
        manager = new FakeManager(calls);
        session = new FakeSession(calls);
        // Moved before registration, so that QtDBus delivers the calls on the service thread from
        // the first one on. The objects have no parent, which moveToThread requires.
        manager->moveToThread(&service);
        session->moveToThread(&service);
        QDBusConnection conn =
            QDBusConnection::connectToBus(address, QStringLiteral("fake-logind"));
        QVERIFY2(conn.isConnected(), qPrintable(conn.lastError().message()));
        QVERIFY(conn.registerObject(QStringLiteral("/org/freedesktop/login1"), manager,
                                    QDBusConnection::ExportAllSlots));
        QVERIFY(conn.registerObject(QStringLiteral("/org/freedesktop/login1/session/_37"), session,
                                    QDBusConnection::ExportAllSlots));
        // The name is taken last: whoever can see the service also finds both objects in place.
        QVERIFY(conn.registerService(QStringLiteral("org.freedesktop.login1")));
    }
    void cleanupTestCase()
    {
        // Cut off from the bus first, so that no new call arrives for objects about to be deleted.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
        // Deleted on their own thread before it stops: a deleteLater could still be queued when
        // the thread quits, and the objects would never go.
        if (manager) {
            QMetaObject::invokeMethod(
                manager, [this] { delete manager; }, Qt::BlockingQueuedConnection);
            QMetaObject::invokeMethod(
                session, [this] { delete session; }, Qt::BlockingQueuedConnection);
        }
        service.quit();
        service.wait();
        if (bus.state() != QProcess::NotRunning) {
            // When the daemon runs under timeout, the signal goes to timeout, which passes it on
            // to the daemon.
            bus.terminate();
            bus.waitForFinished(3000);
        }
    }
    void init()
    {
        // The lists are compared whole, so a call left over from the previous test or row would
        // fail the next one.
        QMutexLocker lock(&calls.mutex);
        calls.names.clear();
        calls.interactive.clear();
        calls.refuse = false;
    }

    void requests_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("power off")
            << int(SessionAction::PowerOff) << QStringList {QStringLiteral("PowerOff")};
        QTest::newRow("reboot") << int(SessionAction::Reboot)
                                << QStringList {QStringLiteral("Reboot")};
        QTest::newRow("log out") << int(SessionAction::LogOut)
                                 << QStringList {QStringLiteral("GetSessionByPID"),
                                                 QStringLiteral("Terminate")};
    }
    void requests()
    {
        QFETCH(int, action);
        QFETCH(QStringList, expected);
        LogindSessionControl control(address);
        QString why;
        QVERIFY2(control.request(SessionAction(action), &why), qPrintable(why));
        // Locked only after request() has returned. The slots take the same mutex on the service
        // thread, so holding it during the blocking request would keep the answer from coming.
        QMutexLocker lock(&calls.mutex);
        QCOMPARE(calls.names, expected);
        // GetSessionByPID carries no interactive flag, so a log out is checked by its process id:
        // that of the caller, here the test itself.
        if (SessionAction(action) == SessionAction::LogOut)
            QCOMPARE(calls.pid, quint32(::getpid()));
        else
            QCOMPARE(calls.interactive, QList<bool> {true});  // logind's own authorisation
    }

    void refusalGivesTheReason()
    {
        {
            // The inner block releases the mutex before the request, as note() needs it to answer.
            QMutexLocker lock(&calls.mutex);
            calls.refuse = true;
        }
        LogindSessionControl control(address);
        QString why;
        QVERIFY(!control.request(SessionAction::Reboot, &why));
        QCOMPARE(why, QStringLiteral("Interactive authentication required."));
    }

    void noServiceIsRefused()
    {
        // No socket exists at this path, so the connection itself fails. The wording of the reason
        // is left open; it just must not be empty.
        LogindSessionControl control(QStringLiteral("unix:path=") +
                                     dir.filePath(QStringLiteral("no-such-bus")));
        QString why;
        QVERIFY(!control.request(SessionAction::PowerOff, &why));
        QVERIFY(!why.isEmpty());
    }

    // A bus that takes the connection and says nothing: refused within the time limit.
    void silentBusIsRefused()
    {
        SilentSocket silent;
        QVERIFY(silent.listenUnix(dir.filePath(QStringLiteral("silent"))));
        LogindSessionControl control(QStringLiteral("unix:path=") +
                                     dir.filePath(QStringLiteral("silent")));
        QElapsedTimer clock;
        clock.start();
        QString why;
        QVERIFY(!control.request(SessionAction::LogOut, &why));
        // Ten seconds is the ceiling for the whole request, connection included. The text check
        // below then tells a time-out from a connection that failed at once.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(why.contains(QStringLiteral("не отвечает")), qPrintable(why));
    }

private:
    // Declared first and so destroyed last, after the process whose socket and configuration lie
    // in it.
    QTemporaryDir dir;
    QString address;
    QProcess bus;
    QThread service;
    Calls calls;
    FakeManager* manager = nullptr;
    FakeSession* session = nullptr;
};

// A QCoreApplication is enough for D-Bus and QProcess, so the test needs no display.
QTEST_GUILESS_MAIN(TestLogindSessionControl)
#include "test_logind_session_control.moc"
