// The program's start, run for real on a private X server: the command line changes nothing,
// a low descriptor limit does not stop it, and a session bus that never answers does not
// hold up its window.
#include "accessibility_stand_in.h"
#include "app/start_up.h"
#include "env_guard.h"
#include "file_helpers.h"
#include "private_bus.h"
#include "silent_socket.h"
#include "x_window_properties.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

XTestServer* server = nullptr;

// The main window's client area at the server's 96 dots per inch: 7095 x 5295 twips.
const QSize kDesignSize(7095 * 96 / 1440, 5295 * 96 / 1440);

struct TopLevel {
    xcb_window_t id = 0;
    QSize size;
};

// The viewable top-level window of that title on the test's display, if any.
TopLevel findTopLevel(const QByteArray& title)
{
    xcb_connection_t* c = XWindow::connection();
    TopLevel found;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(c, xcb_query_tree(c, XWindow::root()), nullptr);
    if (!tree)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found.id; ++i) {
        if (!XWindow::viewable(children[i]) ||
            XWindow::property(children[i], "_NET_WM_NAME").data != title)
            continue;
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
        if (geometry)
            found = {children[i], QSize(geometry->width, geometry->height)};
        std::free(geometry);
    }
    std::free(tree);
    return found;
}

// A bus that refuses every connection's authentication at once, as a bus that answers does;
// it counts the connections.
class RefusingBus {
public:
    ~RefusingBus()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool listen(const QString& path)
    {
        if (!m_socket.listenUnix(path))
            return false;
        m_thread = std::thread([this] { serve(); });
        return true;
    }
    int connections() const { return m_connections; }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd p {m_socket.fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_socket.fd, nullptr, nullptr);
            if (client < 0)
                continue;
            ++m_connections;
            QByteArray got;
            char buffer[256];
            ssize_t n = 0;
            while (!got.contains("\r\n") && (n = ::recv(client, buffer, sizeof(buffer), 0)) > 0)
                got.append(buffer, n);
            static const char kRejected[] = "REJECTED EXTERNAL\r\n";
            (void)::send(client, kRejected, sizeof(kRejected) - 1, MSG_NOSIGNAL);
            ::close(client);
        }
    }

    SilentSocket m_socket;  // listens; served here
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_connections {0};
    std::thread m_thread;
};

// The program as a child on the test's display, ended when the object goes.
class Program {
public:
    explicit Program(const QStringList& arguments, const QByteArray& sessionBus = {},
                     rlim_t softFiles = 0, rlim_t hardFiles = 0,
                     const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server->display()));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (sessionBus.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        else
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(sessionBus));
        for (const QString& name : extra.keys())
            env.insert(name, extra.value(name));
        m_process.setProcessEnvironment(env);
        if (softFiles)
            m_process.setChildProcessModifier([softFiles, hardFiles] {
                const rlimit limit {softFiles, hardFiles};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        m_process.start(QStringLiteral(TALLOWICK_PROGRAM), arguments);
        m_started.start();
    }
    ~Program()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    // The main window once it is on screen, within `ms` of the start; a null id otherwise.
    TopLevel waitForWindow(int ms)
    {
        TopLevel window;
        while (m_started.elapsed() < ms && m_process.state() != QProcess::NotRunning) {
            window = findTopLevel("Tallowick");
            if (window.id)
                break;
            QTest::qWait(50);
        }
        m_ms = m_started.elapsed();
        return window;
    }
    qint64 msToWindow() const { return m_ms; }
    QProcess& process() { return m_process; }
    // All the program wrote on standard error so far.
    QString errors()
    {
        m_errors += m_process.readAllStandardError();
        return QString::fromLocal8Bit(m_errors);
    }

private:
    QProcess m_process;
    QElapsedTimer m_started;
    qint64 m_ms = -1;
    QByteArray m_errors;
};

}  // namespace

class TestStartUp : public QObject {
    Q_OBJECT

private slots:
    // A session bus that takes the connection and never answers, a stopped one, or one whose
    // accessibility service never answers: the window comes up all the same, without them,
    // and standard error says so.
    void silentSessionBus_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("a socket that accepts and stays silent")
            << 0 << QStringLiteral("session bus");
        QTest::newRow("dbus-daemon under SIGSTOP") << 1 << QStringLiteral("session bus");
        QTest::newRow("an accessibility service that never answers")
            << 2 << QStringLiteral("accessibility service");
    }
    void silentSessionBus()
    {
        QFETCH(int, kind);
        QFETCH(QString, said);
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        SilentSocket silent;
        PrivateBus bus;
        AccessibilityStandIn accessibility;
        QByteArray address;
        if (kind > 0) {
            if (PrivateBus::daemonPath().isEmpty())
                QSKIP("dbus-daemon is not installed");
            const QString why = bus.start();
            QVERIFY2(why.isEmpty(), qPrintable(why));
            address = bus.address().toUtf8();
            if (kind == 1)
                QVERIFY(bus.pause());
            else
                QCOMPARE(accessibility.start(bus.address(), false), QString());
        } else {
            const QString path = temp.filePath(QStringLiteral("bus"));
            QVERIFY(silent.listenUnix(path));
            address = "unix:path=" + QFile::encodeName(path);
        }
        Program program({}, address);
        const TopLevel window = program.waitForWindow(10000);
        QVERIFY2(window.id, qPrintable(program.errors()));
        QVERIFY2(program.msToWindow() < 10000, qPrintable(QString::number(program.msToWindow())));
        QVERIFY(!program.process().waitForFinished(500));
        const QString errors = program.errors();
        QVERIFY2(errors.contains(said) && errors.contains(QString::fromUtf8(address)),
                 qPrintable(errors));
    }

    // At start the session bus is asked once: one connection tells of the bus and of its
    // accessibility service.
    void sessionBusAskedOnce()
    {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        RefusingBus refusing;
        QVERIFY(refusing.listen(temp.filePath(QStringLiteral("bus"))));
        EnvGuard env;
        env.set("DBUS_SESSION_BUS_ADDRESS",
                "unix:path=" + QFile::encodeName(temp.filePath(QStringLiteral("bus"))));
        env.set("AT_SPI_BUS_ADDRESS", QByteArray());
        QCOMPARE(StartUp::setAsideSilentBuses(2000), std::string());
        QCOMPARE(refusing.connections(), 1);
    }

    // The toolkit's settings of a killed run (the file dialogs' history among them) do not
    // outlive the next start, and a running instance keeps its own.
    void toolkitSettingsOfKilledRunRemoved()
    {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        const auto folderOf = [&temp](QProcess& p) {
            const QStringList found =
                QDir(temp.path())
                    .entryList({QStringLiteral("tallowick-toolkit-%1-*").arg(p.processId())},
                               QDir::Dirs);
            return found.isEmpty() ? QString() : temp.filePath(found.first());
        };

        QString killed;
        {
            Program first({}, {}, 0, 0, env);
            QTRY_VERIFY_WITH_TIMEOUT(!(killed = folderOf(first.process())).isEmpty(), 10000);
            QVERIFY(makeFiles(killed, {QStringLiteral("QtProject.conf")}));
            ::kill(pid_t(first.process().processId()), SIGKILL);
            QVERIFY(first.process().waitForFinished(5000));
        }
        QVERIFY(QFileInfo::exists(killed));

        Program second({}, {}, 0, 0, env);
        QString own;
        QTRY_VERIFY_WITH_TIMEOUT(!(own = folderOf(second.process())).isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(killed), 5000);
        Program third({}, {}, 0, 0, env);
        QTRY_VERIFY_WITH_TIMEOUT(!folderOf(third.process()).isEmpty(), 10000);
        QVERIFY(QFileInfo(own).isDir());  // the second is still running
    }

    void init()
    {
        if (!XWindow::connection() && !QByteArray(QTest::currentTestFunction()).contains("Kill"))
            QSKIP("no X server for the test (Xvfb)");
    }

    // The toolkit's own options are not the program's: its window is the designed one, on
    // the display of the environment.
    void toolkitOptionsChangeNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("-qwindowtitle")
            << QStringList {QStringLiteral("-qwindowtitle"), QStringLiteral("X")};
        QTest::newRow("-geometry")
            << QStringList {QStringLiteral("-geometry"), QStringLiteral("200x150+10+10")};
        QTest::newRow("-platform offscreen")
            << QStringList {QStringLiteral("-platform"), QStringLiteral("offscreen")};
        QTest::newRow("-display elsewhere")
            << QStringList {QStringLiteral("-display"), QStringLiteral(":31999")};
        QTest::newRow("--platform offscreen")
            << QStringList {QStringLiteral("--platform"), QStringLiteral("offscreen")};
    }
    void toolkitOptionsChangeNothing()
    {
        QFETCH(QStringList, arguments);
        Program program(arguments);
        const TopLevel window = program.waitForWindow(10000);
        QVERIFY2(window.id, qPrintable(program.errors()));
        QCOMPARE(window.size, kDesignSize);
        QVERIFY(!findTopLevel("X").id);
    }

    // What only a dialog needs is not loaded by the time the main window is on screen, nor
    // an icon engine for its icon. (The toolkit's style reads its own pictures through the
    // image plugins once it paints, which the window does after it is mapped.) Printing and
    // the font dialog are the print module's, loaded at their first use.
    void windowUpWithoutDialogLibraries_data()
    {
        QTest::addColumn<QByteArray>("library");
        QTest::newRow("icon engine plugins") << QByteArrayLiteral("/iconengines/");
        QTest::newRow("Qt Print Support") << QByteArrayLiteral("/libQt6PrintSupport.so");
        QTest::newRow("CUPS") << QByteArrayLiteral("/libcups.so");
        QTest::newRow("the print module") << QByteArrayLiteral("/tallowick-print.so");
    }
    void windowUpWithoutDialogLibraries()
    {
        QFETCH(QByteArray, library);
        Program program({});
        QVERIFY2(program.waitForWindow(10000).id, qPrintable(program.errors()));
        // The window's icon goes to the window manager before the window is mapped.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(program.process().processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains("/libQt6Widgets.so"));  // the program's own, read in time
        QVERIFY2(!mapped.contains(library), mapped.constData());
    }

    // A low limit on open descriptors: the soft limit goes up to the hard one, and a hard
    // limit of 20, or even 14, is still enough to start and stay up (the toolkit's worker
    // threads, one descriptor each, are kept few).
    void lowDescriptorLimit_data()
    {
        QTest::addColumn<int>("soft");
        QTest::addColumn<int>("hard");
        QTest::newRow("ulimit -n 20") << 20 << 20;
        QTest::newRow("ulimit -n 14") << 14 << 14;
        QTest::newRow("soft 20, hard 4096") << 20 << 4096;
    }
    void lowDescriptorLimit()
    {
        QFETCH(int, soft);
        QFETCH(int, hard);
#ifdef __SANITIZE_ADDRESS__
        // The sanitizers' runtime opens a pipe of its own to test whether memory can be read;
        // with every descriptor taken it reports sound objects as corrupt.
        if (hard < 64)
            QSKIP("the sanitizer runtime needs descriptors of its own; the plain build runs this");
#endif
        Program program({}, {}, rlim_t(soft), rlim_t(hard));
        QVERIFY2(program.waitForWindow(10000).id, qPrintable(program.errors()));
        // Still running once the toolkit's workers have drawn the window and its icon.
        QVERIFY2(!program.process().waitForFinished(2000), qPrintable(program.errors()));
        QFile limits(QStringLiteral("/proc/%1/limits").arg(program.process().processId()));
        QVERIFY(limits.open(QIODevice::ReadOnly));
        QByteArray line;
        for (const QByteArray& l : limits.readAll().split('\n'))
            if (l.startsWith("Max open files"))
                line = l.simplified();
        QCOMPARE(line.split(' ').value(3).toInt(), hard);  // "Max open files SOFT HARD files"
    }
};

int main(int argc, char** argv)
{
    return XWindow::runTests<TestStartUp>(argc, argv, server);
}

#include "test_start_up.moc"
