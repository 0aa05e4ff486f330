// The progress window as a screen reader finds it through AT-SPI: on a private X server, with a
// private session bus and the desktop's accessibility bus on it, the tree read by a client in
// another process. Skipped where one of them cannot run here.
#include "private_bus.h"
#include "x_test_server.h"
#include "x_window_properties.h"

#include "ui/progress_window.h"
#include "ui/progress_window_view.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Empty means that all prerequisites were met. main fills it before the test object exists, with
// the first obstacle it meets, and initTestCase turns that into a skip.
QString g_skipReason;

// Reads the accessible tree of the process `pid` from the accessibility bus, one JSON object
// per node: role, name, whether it reports the focus, its values where it has them.
const char* const kWalker = R"(
import json, sys
from gi.repository import Gio, GLib

pid = int(sys.argv[1])
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
address = bus.call_sync('org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus', 'GetAddress', None,
                        GLib.VariantType('(s)'), 0, 5000, None).unpack()[0]
a11y = Gio.DBusConnection.new_for_address_sync(
    address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
    Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

def call(name, path, iface, method, args=None, reply=None):
    return a11y.call_sync(name, path, iface, method, args,
                          GLib.VariantType(reply) if reply else None, 0, 5000, None).unpack()

def prop(name, path, iface, key):
    return call(name, path, 'org.freedesktop.DBus.Properties', 'Get',
                GLib.Variant('(ss)', (iface, key)), '(v)')[0]

ACC = 'org.a11y.atspi.Accessible'
nodes = []

def walk(name, path, depth):
    if depth > 8:
        return
    node = {'role': call(name, path, ACC, 'GetRoleName', None, '(s)')[0],
            'name': prop(name, path, ACC, 'Name')}
    node['focused'] = bool(call(name, path, ACC, 'GetState', None, '(au)')[0][0] & (1 << 12))
    if 'org.a11y.atspi.Value' in call(name, path, ACC, 'GetInterfaces', None, '(as)')[0]:
        node['value'] = [prop(name, path, 'org.a11y.atspi.Value', key)
                         for key in ('MinimumValue', 'CurrentValue', 'MaximumValue')]
    nodes.append(node)
    for child in call(name, path, ACC, 'GetChildren', None, '(a(so))')[0]:
        walk(child[0], child[1], depth + 1)

for name, path in call('org.a11y.atspi.Registry', '/org/a11y/atspi/accessible/root', ACC,
                       'GetChildren', None, '(a(so))')[0]:
    owner = call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                 'GetConnectionUnixProcessID', GLib.Variant('(s)', (name,)), '(u)')[0]
    if owner == pid:
        walk(name, path, 0)
print(json.dumps(nodes, ensure_ascii=False))
)";

// The gi probe in main and the walker both use this path, so the interpreter that passed the probe
// is the one that runs the script.
const char* const kPython = "/usr/bin/python3";

}  // namespace

// The class holds only the checks. The X server, the buses and the environment are prepared in
// main, because they have to exist before QApplication is constructed.
class TestProgressAtSpi : public QObject {
    Q_OBJECT

private slots:
    // A skip raised here covers every test function of the class and does not count as a failure,
    // so a machine without the prerequisites still exits with 0.
    void initTestCase()
    {
        if (!g_skipReason.isEmpty())
            QSKIP(qPrintable(g_skipReason));
    }

    // Names, roles, one focused object and the progress value, as a screen reader reads them.
    void progressWindowTree()
    {
        QWidget main;
        ProgressWindowView view(main);
        view.show();
        // The expectations below come from this text: the CR LF must be read out as one space, and
        // the numbers 2 and 5 must become the current and the maximum value of a range that starts
        // at 0.
        view.setText(QStringLiteral("Выполнено 2 из 5\r\nОшибок - 0"));
        view.repaint();
        QTest::qWait(150);  // the text is announced within 100 ms
        view.repaint();
        // With the mark the window takes the focus, which its label holds.
        view.setTag(QStringLiteral("13"));
        // Gives the event loop time to deliver activation and focus before the focus is sampled.
        QTest::qWait(200);
        // Whether the window really gets the keyboard depends on the display, so the role of the
        // focused object is checked only when the label had the focus at this moment.
        const bool focusShown = view.window()->Label1()->hasFocus();

        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("walk.py"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kWalker);
        // Closing flushes the buffered script to disk; without it the other process could read an
        // incomplete file.
        file.close();
        QProcess walker;
        walker.start(QString::fromLatin1(kPython),
                     {script, QString::number(QCoreApplication::applicationPid())});
        // The toolkit answers the walker's questions from this thread's event loop.
        QTRY_VERIFY_WITH_TIMEOUT(walker.state() == QProcess::NotRunning, 30000);
        // An exception in the script, such as a bus call that timed out, gives a nonzero exit
        // code, and its traceback becomes the failure message.
        QVERIFY2(walker.exitCode() == 0, walker.readAllStandardError().constData());
        // Output that is not valid JSON gives an empty array here, just as a process not found on
        // the bus does, so the next check catches both.
        const QJsonArray nodes = QJsonDocument::fromJson(walker.readAllStandardOutput()).array();
        QVERIFY(!nodes.isEmpty());

        bool window = false;
        bool progress = false;
        QStringList focused;
        QStringList seen;
        for (const QJsonValue& value : nodes) {
            const QJsonObject node = value.toObject();
            const QString role = node[QStringLiteral("role")].toString();
            const QString name = node[QStringLiteral("name")].toString();
            // The list of all nodes serves as the failure message further down, showing what the
            // client found instead.
            seen << role + QStringLiteral(": ") + name;
            window = window || name == QStringLiteral("Копирование файлов");
            if (role == QStringLiteral("progress bar")) {
                QCOMPARE(name, QStringLiteral("Выполнено 2 из 5 Ошибок - 0"));
                const QJsonArray range = node[QStringLiteral("value")].toArray();
                // A node without the Value interface has no "value" key and yields an empty array,
                // so the size is checked before the elements are read.
                QCOMPARE(range.size(), 3);
                QCOMPARE(range[0].toDouble(), 0.0);
                QCOMPARE(range[1].toDouble(), 2.0);
                QCOMPARE(range[2].toDouble(), 5.0);
                progress = true;
            }
            // The script derives this flag from bit 12 of the first state word, the focused state
            // of AT-SPI.
            if (node[QStringLiteral("focused")].toBool())
                focused << role;
        }
        const QByteArray tree = seen.join(u'\n').toUtf8();
        QVERIFY2(window, tree.constData());
        QVERIFY2(progress, tree.constData());
        // Two focused objects would leave a screen reader unsure which one to read. None is
        // accepted, since the window may not have been given the keyboard.
        QVERIFY2(focused.size() <= 1, qPrintable(focused.join(u',')));
        if (focusShown)
            QCOMPARE(focused, QStringList {QStringLiteral("progress bar")});
    }
};

int main(int argc, char** argv)
{
    // Locals are destroyed in reverse order, so the launcher goes before the bus it is connected
    // to, and the X server goes last.
    XTestServer x;
    PrivateBus bus;
    QProcess launcher;
    const QString launcherPath = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
    // Each step runs only if the ones before it succeeded, and the first failure supplies the
    // reason. The private bus comes last, so it is not started when something else is already
    // lacking.
    if (!x.start())
        g_skipReason = x.reason();
    else if (!QFile::exists(launcherPath))
        g_skipReason = QStringLiteral("at-spi2-core is not installed");
    else if (::access(kPython, X_OK) != 0 ||
             QProcess::execute(QString::fromLatin1(kPython),
                               {QStringLiteral("-c"), QStringLiteral("import gi")}) != 0)
        g_skipReason = QStringLiteral("python3-gi is not installed");
    else if (const QString why = bus.start(); !why.isEmpty())
        g_skipReason = why;
    if (g_skipReason.isEmpty()) {
        // The launcher and the queries get the private address through this copy; the test process
        // changes its own environment only once everything is ready.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        launcher.setProcessEnvironment(env);
        launcher.start(launcherPath,
                       {QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=1")});
        // Ready once it answers for the accessibility bus.
        bool ready = false;
        // At most 100 attempts. Refusals that come back at once cost about 50 ms each, some 5
        // seconds in all, while an attempt that hangs is given up after 2 seconds.
        for (int i = 0; i < 100 && !ready; ++i) {
            QProcess ask;
            ask.setProcessEnvironment(env);
            ask.start(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                       QStringLiteral("org.a11y.Bus.GetAddress")});
            // Also false when dbus-send cannot be started, so a missing tool ends in a skip and
            // not in a failure.
            ready = ask.waitForFinished(2000) && ask.exitCode() == 0;
            if (!ready)
                QThread::msleep(50);
        }
        if (!ready)
            g_skipReason = QStringLiteral("the accessibility bus did not start");
    }
    if (g_skipReason.isEmpty()) {
        XWindow::useDisplayOf(x, true);
        // These variables must be set before QApplication is constructed, as the platform plugin
        // and the accessibility bridge read them while starting up.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    } else {
        // Without a usable X server QApplication could not start, and the skip could not be
        // reported; the offscreen platform needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int failed = 0;
    {
        // The inner block destroys the application, and with it its bus connections, before the
        // launcher is stopped.
        QApplication app(argc, argv);
        TestProgressAtSpi test;
        failed = QTest::qExec(&test, argc, argv);
    }
    if (launcher.state() != QProcess::NotRunning) {
        // Asks the launcher to end and allows it 3 seconds; if it is still running then, the
        // QProcess destructor kills it.
        launcher.terminate();
        launcher.waitForFinished(3000);
    }
    return failed;
}

#include "test_progress_atspi.moc"
