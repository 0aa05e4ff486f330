// The display check before the toolkit starts: the program itself, run as a child with
// displays that do not answer, and the probes against stand-ins that do.
#include "app/display_check.h"
#include "env_guard.h"
#include "file_helpers.h"
#include "silent_socket.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A stand-in compositor for one client: it answers wl_display.sync only when the request
// is well formed, with wl_callback.done and wl_display.delete_id as a compositor does, or
// with wl_display.error when told to refuse.
class StandInCompositor {
public:
    // Leaves the worker unstarted when the path cannot be listened on, which is what listening()
    // reports. One object serves a single connection, so each probe in a test needs a compositor
    // of its own.
    explicit StandInCompositor(const QString& path, bool refuse = false)
    {
        if (!socket.listenUnix(path))
            return;
        worker = std::thread([this, refuse] {
            // Blocks until a client connects or the destructor shuts the socket down; in the
            // second case it returns an error and the thread ends.
            const int client = ::accept(socket.fd, nullptr, nullptr);
            if (client < 0)
                return;
            // A wl_display.sync request is three 32-bit words: object 1, then size and opcode in
            // one word, then the id of the new callback. The size is 12 bytes and the opcode 0, so
            // the second word is 12 << 16 = 0xC0000.
            std::uint32_t request[3] = {};
            if (::recv(client, request, sizeof(request), MSG_WAITALL) == ssize_t(sizeof(request)) &&
                request[0] == 1 && request[1] == ((12u << 16) | 0)) {
                // Set before any answer goes out, so a test that has seen the probe return with an
                // answer can read the flag without waiting for the worker.
                wellFormed = true;
                const std::uint32_t id = request[2];
                // In the error event the string length 3 counts the closing NUL. The word 0x006f6e
                // is laid out as 'n', 'o', 0, 0 on a little-endian machine, the last byte being
                // the padding to four.
                if (refuse) {
                    // error(object 1, code 1, message "no") : 8 + 4 + 4 + (4 + 4) bytes
                    const std::uint32_t error[6] = {1, (24u << 16) | 0, 1, 1, 3, 0x006f6e};
                    ::send(client, error, sizeof(error), MSG_NOSIGNAL);
                } else {
                    // The done event is addressed to the callback id the client chose, not to the
                    // display object; its last word is the callback's data.
                    const std::uint32_t done[3] = {id, (12u << 16) | 0, 7};
                    // Opcode 1 of object 1 carries the same id back, telling the client that the
                    // callback's number is free again.
                    const std::uint32_t deleted[3] = {1, (12u << 16) | 1, id};
                    ::send(client, done, sizeof(done), MSG_NOSIGNAL);
                    ::send(client, deleted, sizeof(deleted), MSG_NOSIGNAL);
                }
            }
            ::close(client);
        });
    }
    ~StandInCompositor()
    {
        // Without the shutdown, a compositor that no client ever reached would leave the worker in
        // accept and the join would hang. The join is needed as well: destroying a joinable
        // std::thread ends the process.
        if (worker.joinable()) {
            ::shutdown(socket.fd, SHUT_RDWR);
            worker.join();
        }
    }
    bool listening() const { return worker.joinable(); }
    // Written by the worker and read by the test's thread, hence atomic.
    std::atomic<bool> wellFormed = false;

private:
    // Members are destroyed after the destructor's body, so the socket outlives the worker that
    // was joined there.
    SilentSocket socket;
    std::thread worker;
};

// What the in-process cases clear first, so that the session the tests run in cannot decide their
// result.
const char* const kDisplayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                                         "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"};

}  // namespace

// The cases share displays that never answer, set up once in initTestCase. Some run the program as
// a child with an environment built from nothing; the others call the probes in this process,
// after changing its own environment where the case depends on it.
class TestDisplayCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(silentWayland.listenUnix(silentPath()));
        // Both display numbers must be known before the data functions run, as these put them into
        // the variables and the expected texts. The table expects "no answer" from this one and
        // "cannot connect" from the other.
        silentXDisplay = silentX.holdXPortOnLoopback(true);
        QVERIFY(silentXDisplay > 0);
        goneXDisplay = goneX.holdXPortOnLoopback(false);
        QVERIFY(goneXDisplay > 0);
        QVERIFY(writeFile(plainFile(), "not a socket"));
    }

    void noDisplayAnswers_data()
    {
        // Each entry is NAME=value, and the reason is a part of what standard error must hold, not
        // the whole text.
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("reason");
        const QString runtime = QStringLiteral("XDG_RUNTIME_DIR=") + dir.path();
        QTest::newRow("none at all")
            << QStringList {} << QStringLiteral("WAYLAND_DISPLAY is not set; DISPLAY is not set");
        const int n = goneXDisplay;
        QTest::newRow("unreachable DISPLAY")
            << QStringList {QStringLiteral("DISPLAY=127.0.0.1:%1").arg(n)}
            << QStringLiteral("X display \"127.0.0.1:%1\": cannot connect").arg(n);
        QTest::newRow("X server that never answers")
            << QStringList {QStringLiteral("DISPLAY=127.0.0.1:%1").arg(silentXDisplay)}
            << QStringLiteral("X display \"127.0.0.1:%1\": no answer").arg(silentXDisplay);
        QTest::newRow("Wayland socket that never answers")
            << QStringList {QStringLiteral("WAYLAND_DISPLAY=") + silentPath()}
            << QStringLiteral("Wayland \"%1\": no answer").arg(silentPath());
        // Connecting to an existing path that is no socket fails with ECONNREFUSED, the same error
        // as a socket nobody listens on.
        QTest::newRow("Wayland path that is not a socket")
            << QStringList {QStringLiteral("WAYLAND_DISPLAY=") + plainFile()}
            << QStringLiteral("Wayland \"%1\": Connection refused").arg(plainFile());
        QTest::newRow("Wayland name with no socket in the runtime folder")
            << QStringList {QStringLiteral("WAYLAND_DISPLAY=wayland-9"), runtime}
            << QStringLiteral("Wayland \"%1/wayland-9\": No such file or directory")
                   .arg(dir.path());
        QTest::newRow("Wayland name without a runtime folder")
            << QStringList {QStringLiteral("WAYLAND_DISPLAY=wayland-9")}
            << QStringLiteral("Wayland \"wayland-9\": XDG_RUNTIME_DIR is not set");
        // With WAYLAND_DISPLAY unset the name falls back to wayland-0 in the runtime folder.
        QTest::newRow("Wayland chosen by the user, nothing there")
            << QStringList {QStringLiteral("QT_QPA_PLATFORM=wayland"), runtime}
            << QStringLiteral("Wayland \"%1/wayland-0\"").arg(dir.path());
        // Fixes the order as well as the texts: Wayland is tried first, and the two reasons are
        // joined by "; ".
        QTest::newRow("dead Wayland, then dead X")
            << QStringList {QStringLiteral("WAYLAND_DISPLAY=") + plainFile(),
                            QStringLiteral("DISPLAY=127.0.0.1:%1").arg(n)}
            << QStringLiteral("Connection refused; X display \"127.0.0.1:%1\": cannot connect")
                   .arg(n);
    }
    void noDisplayAnswers()
    {
        QFETCH(QStringList, variables);
        QFETCH(QString, reason);

        QProcess program;
        // Starts empty rather than from the system's environment, so a working display of the
        // machine cannot reach the child and make it start.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), dir.path());
        // The program's own temporary folders go into the test's, never the machine's /tmp.
        env.insert(QStringLiteral("TMPDIR"), dir.path());
        // The reasons include system error texts such as "Connection refused", which would be
        // translated in another locale.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        // Splits at the first '=' only: the name is section 0 and the value is all the rest, so a
        // value may hold '=' itself.
        for (const QString& v : variables)
            env.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TALLOWICK_PROGRAM), {});
        // A silent display can use up a whole answer limit before the program gives up; the wait
        // leaves room for that and for starting, yet still fails on a program that hangs.
        QVERIFY(program.waitForFinished(3 * DisplayCheck::kAnswerTimeoutMs));
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);  // no abort, no core dump
        QCOMPARE(program.exitCode(), 2);
        QVERIFY2(err.startsWith(QStringLiteral("Tallowick needs a graphical display")),
                 qPrintable(err));
        QVERIFY2(err.contains(reason), qPrintable(err));
        QVERIFY(err.contains(QStringLiteral("desktop session")));
        QVERIFY(err.contains(QStringLiteral("ssh -X")));
        // The way out names the program as it was started, wherever it lives.
        QVERIFY2(err.contains(QStringLiteral(":\n    ") + QStringLiteral(TALLOWICK_PROGRAM)),
                 qPrintable(err));
        // A virtual display would show the window to no one.
        QVERIFY2(!err.contains(QStringLiteral("xvfb")), qPrintable(err));
        QVERIFY(program.readAllStandardOutput().isEmpty());
    }

    void messageNamesTheProgramAsStarted_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("shown");
        QTest::newRow("from the path")
            << QStringLiteral("tallowick") << QStringLiteral("tallowick");
        QTest::newRow("installed")
            << QStringLiteral("/usr/bin/tallowick") << QStringLiteral("/usr/bin/tallowick");
        // Quoted because the line is a command to be typed in a shell, where the space would split
        // the path in two.
        QTest::newRow("a folder with a space")
            << QStringLiteral("/home/me/my build/app/tallowick")
            << QStringLiteral("'/home/me/my build/app/tallowick'");
        QTest::newRow("unknown") << QString() << QStringLiteral("tallowick");
    }
    void messageNamesTheProgramAsStarted()
    {
        QFETCH(QString, program);
        QFETCH(QString, shown);
        const std::string text =
            DisplayCheck::noDisplayMessage(DisplayCheck::Choice {}, program.toStdString());
        // The command must be the last line, indented by four spaces and closed by one newline, as
        // in ":\n    tallowick\n".
        QVERIFY(QString::fromStdString(text).endsWith(QStringLiteral(":\n    ") + shown +
                                                      QLatin1Char('\n')));
    }

    void waylandRoundTrip()
    {
        const QString path = dir.filePath(QStringLiteral("wayland-answers"));
        StandInCompositor compositor(path);
        // Checked first, so that a path that cannot be listened on is not mistaken for a failing
        // probe.
        QVERIFY(compositor.listening());
        std::string why;
        QVERIFY2(DisplayCheck::waylandAnswers(path.toStdString(), 2000, &why), why.c_str());
        QVERIFY(compositor.wellFormed);
        QFile::remove(path);
    }

    void waylandRefusal()
    {
        const QString path = dir.filePath(QStringLiteral("wayland-refuses"));
        StandInCompositor compositor(path, true);
        std::string why;
        QVERIFY(!DisplayCheck::waylandAnswers(path.toStdString(), 2000, &why));
        // The probe reports its own wording; the compositor's message "no" does not appear in it.
        QCOMPARE(QString::fromStdString(why),
                 QStringLiteral("the compositor refused the connection"));
        QFile::remove(path);
    }

    // A compositor that answers: the toolkit is told to use Wayland (where its plugin is
    // installed), and a platform the user chose stays.
    void waylandChosen()
    {
        const QString path = dir.filePath(QStringLiteral("wayland-chosen"));
        EnvGuard env;
        // Has to come before the case sets its own variables, since it overwrites them all.
        clearDisplayVariables(env);
        env.set("WAYLAND_DISPLAY", QFile::encodeName(path));
        {
            // The block ends the compositor before its path is removed and used again. Each
            // choose() that probes takes up the one connection a compositor serves.
            StandInCompositor compositor(path);
            const DisplayCheck::Choice choice = DisplayCheck::choose(2000);
            // An answering compositor is not enough: without the plugin the outcome is None, and
            // the text of what was tried names the package to install.
            if (DisplayCheck::waylandPluginInstalled()) {
                QCOMPARE(choice.outcome, DisplayCheck::Choice::Wayland);
                DisplayCheck::apply(choice);
                QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("wayland"));
            } else {
                QCOMPARE(choice.outcome, DisplayCheck::Choice::None);
                QVERIFY(QString::fromStdString(choice.tried).contains("qt6-wayland"));
            }
        }
        // Binding a Unix socket fails where the path already exists, so the name must be gone
        // before the second compositor listens on it.
        QFile::remove(path);
        {
            StandInCompositor compositor(path);
            // Replaces the "wayland" that apply() may have just set, so that the variable now
            // stands for a user's choice.
            env.set("QT_QPA_PLATFORM", "wayland-egl");
            const DisplayCheck::Choice choice = DisplayCheck::choose(2000);
            QCOMPARE(choice.outcome, DisplayCheck::Choice::Given);
            DisplayCheck::apply(choice);
            QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("wayland-egl"));
        }
        QFile::remove(path);
    }

    // Platforms that are not a display of ours are never tried nor changed, even with dead
    // displays set.
    void otherPlatformsLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::newRow("offscreen") << QByteArray("offscreen");
        QTest::newRow("minimal") << QByteArray("minimal");
        QTest::newRow("vnc with options") << QByteArray("vnc:size=800x600");
        // One entry that is not a display is enough for the whole list to be left alone, even with
        // xcb named first.
        QTest::newRow("a list with offscreen") << QByteArray("xcb;offscreen");
    }
    void otherPlatformsLeftAlone()
    {
        QFETCH(QByteArray, variable);
        EnvGuard env;
        clearDisplayVariables(env);
        env.set("DISPLAY", "127.0.0.1:" + QByteArray::number(goneXDisplay));
        env.set("WAYLAND_DISPLAY", QFile::encodeName(plainFile()));
        env.set("QT_QPA_PLATFORM", variable);
        const DisplayCheck::Choice choice = DisplayCheck::choose();
        QVERIFY2(choice.outcome == DisplayCheck::Choice::Leave, choice.tried.c_str());
        // An empty text shows that no probe was made: the dead displays set above would have left
        // their reasons here.
        QVERIFY(choice.tried.empty());
        DisplayCheck::apply(choice);
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), variable);
    }

    // A real X server (Xvfb): the probe reaches it and the toolkit is told to use X; a dead
    // Wayland before it does not stop the program, which starts and stays up.
    void xServerChosen()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            QSKIP("Xvfb is not installed");
        QProcess server;
        // With -displayfd 1 the server picks a free display number itself and writes it to
        // standard output once it is ready, so no number has to be guessed and runs side by side
        // do not clash.
        server.start(xvfb,
                     {QStringLiteral("-displayfd"), QStringLiteral("1"),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("800x600x24")});
        QVERIFY(server.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 10000);
        // A line "99\n" becomes ":99".
        const QByteArray display = ":" + server.readLine().trimmed();
        // Stops the server on every way out from here on, including the early return of a failed
        // check. The child program is declared later, so it is destroyed before the server is
        // stopped.
        const auto stop = qScopeGuard([&server] {
            server.terminate();
            server.waitForFinished(5000);
        });

        std::string why;
        // A server that answers is waited for as long as the program waits: on a busy machine
        // the connection can take longer than the short limits of the refusal cases.
        QVERIFY2(DisplayCheck::xAnswers(display.constData(), DisplayCheck::kAnswerTimeoutMs, &why),
                 why.c_str());
        {
            EnvGuard env;
            clearDisplayVariables(env);
            env.set("DISPLAY", display);
            const DisplayCheck::Choice choice =
                DisplayCheck::choose(DisplayCheck::kAnswerTimeoutMs);
            QVERIFY2(choice.outcome == DisplayCheck::Choice::X11, choice.tried.c_str());
            DisplayCheck::apply(choice);
            QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb"));
        }

        QProcess program;
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), dir.path());
        // The program's own temporary folders go into the test's, never the machine's /tmp.
        env.insert(QStringLiteral("TMPDIR"), dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        // A Wayland that refuses at once, so the program has to go on to X to start at all.
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), plainFile());
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TALLOWICK_PROGRAM), {});
        QVERIFY(program.waitForStarted(5000));
        // The window is up and waiting.
        QVERIFY2(!program.waitForFinished(3000), program.readAllStandardError().constData());
        QVERIFY(!program.readAllStandardError().contains("graphical display"));
        // Only the end within the time limit is checked, not the exit code, as a signal may be
        // what ends it.
        program.terminate();
        QVERIFY(program.waitForFinished(5000));
    }

private:
    void clearDisplayVariables(EnvGuard& env)
    {
        for (const char* name : kDisplayVariables)
            env.set(name, QByteArray());
    }
    // An absolute path, so the row that uses it as WAYLAND_DISPLAY needs no runtime folder.
    QString silentPath() const { return dir.filePath(QStringLiteral("wayland-silent")); }
    QString plainFile() const { return dir.filePath(QStringLiteral("wayland-plain-file")); }

    // Declared first and so destroyed last, after the sockets that have paths inside it.
    QTemporaryDir dir;
    SilentSocket silentWayland;
    SilentSocket silentX;
    int silentXDisplay = -1;
    SilentSocket goneX;
    int goneXDisplay = -1;
};

// Without a GUI application the test itself needs no display and can change QT_QPA_PLATFORM freely
// while it runs.
QTEST_GUILESS_MAIN(TestDisplayCheck)
#include "test_display_check.moc"
