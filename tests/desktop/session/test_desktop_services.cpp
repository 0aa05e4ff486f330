// The desktop's own services on the session bus: the session managers' log-out, shut-down and
// reboot, and the file manager's properties dialog. Against stand-ins on a private bus of the
// test's own (never the user's session: nothing is ever shut down), with the fallback to
// our own dialogs and logind when nothing answers.
#include "accessibility_stand_in.h"
#include "desktop/files/qt_file_dialog_system.h"
#include "desktop/session/desktop_session_control.h"
#include "desktop/session/file_manager_properties.h"
#include "desktop/session/logind_session_control.h"
#include "desktop/session/session_bus.h"
#include "desktop/shell/qt_shell_dialog_system.h"
#include "desktop/window_handles.h"
#include "dialogs/cdlg.h"
#include "fake_print_font_system.h"
#include "fake_session_control.h"
#include "file_helpers.h"
#include "modal_script.h"
#include "private_bus.h"
#include "silent_socket.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <memory>

namespace {

// What the stand-ins were asked, one line per call, and from how many connections; read
// after the request returned.
struct Calls {
    // The slots write from the service thread while the test reads from its own, so both fields
    // below are touched only with this held.
    QMutex mutex;
    QStringList lines;
    // Unique bus names of the senders. As a set it counts connections, not calls: two calls over
    // one connection leave one entry.
    QSet<QString> callers;
    // Hands over the recorded lines and empties both fields, so connections() has to be read
    // before this or it gives 0.
    QStringList take()
    {
        QMutexLocker lock(&mutex);
        callers.clear();
        return std::exchange(lines, {});
    }
    qsizetype connections()
    {
        QMutexLocker lock(&mutex);
        return callers.size();
    }
};

// Answer lets the slot return, which sends the normal empty reply; Refuse sends a D-Bus error;
// StayOpen sends nothing, so the caller runs into its own time limit.
enum class Behaviour { Answer, Refuse, StayOpen };

// One desktop service: records each call, then answers, refuses, or keeps the caller waiting
// as a dialog that stays open would.
class StandIn : public QObject, protected QDBusContext {
    Q_OBJECT  // lets the bus find the context
        public : StandIn(Calls& calls, const char* tag)
        : m_calls(calls), m_tag(QLatin1String(tag))
    {}
    // Atomic because the test thread sets it while the service thread reads it in note().
    std::atomic<Behaviour> behaviour = Behaviour::Answer;

protected:
    // Must be called from inside a slot that the bus invoked: message() and the reply functions of
    // QDBusContext mean something only during such a call.
    void note(const QString& call)
    {
        {
            // Recorded before any reply goes out, so a caller that has its answer finds the line
            // already there, and refused calls are listed too. The lock ends with this block and
            // is not held while replying.
            QMutexLocker lock(&m_calls.mutex);
            m_calls.lines.append(m_tag + QLatin1Char(' ') + call);
            m_calls.callers.insert(message().service());
        }
        // sendErrorReply also marks the reply as delayed, so the slot's return does not send a
        // second, successful one.
        if (behaviour == Behaviour::Refuse)
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Not allowed."));
        else if (behaviour == Behaviour::StayOpen)
            setDelayedReply(true);  // and never answer
    }

private:
    Calls& m_calls;
    QString m_tag;
};

// Spells a boolean argument the way the expected lines in the data tables do.
QString flag(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// The class info sets the interface name under which the slots are exported, and the slots' names
// and parameter types become the D-Bus methods and signatures. Renaming a slot or changing a type
// makes the caller's request miss it.
class GnomeSession : public StandIn {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public:
    explicit GnomeSession(Calls& calls) : StandIn(calls, "gnome") {}
public slots:
    // The tests expect mode 0 when the desktop is to ask the user and mode 1 when our dialog has
    // already asked.
    void Logout(uint mode) { note(QStringLiteral("Logout %1").arg(mode)); }
    // Shutdown and Reboot are expected on the path where GNOME confirms by itself, the two Request
    // methods after a yes in our dialog. Having both pairs here lets a test tell the paths apart.
    void Shutdown() { note(QStringLiteral("Shutdown")); }
    void Reboot() { note(QStringLiteral("Reboot")); }
    void RequestShutdown() { note(QStringLiteral("RequestShutdown")); }
    void RequestReboot() { note(QStringLiteral("RequestReboot")); }
};

// Can only ask, not act: the tests expect calls here when the desktop is to confirm, and none once
// the user has already said yes.
class KdeLogoutPrompt : public StandIn {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.LogoutPrompt")
public:
    explicit KdeLogoutPrompt(Calls& calls) : StandIn(calls, "kde-prompt") {}
public slots:
    void promptLogout() { note(QStringLiteral("promptLogout")); }
    void promptShutDown() { note(QStringLiteral("promptShutDown")); }
    void promptReboot() { note(QStringLiteral("promptReboot")); }
};

class KdeSessionServer : public StandIn {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KSMServerInterface")
public:
    explicit KdeSessionServer(Calls& calls) : StandIn(calls, "ksmserver") {}
public slots:
    // Three plain ints, recorded in call order; a confirmed power-off is expected as "logout 1 2
    // -1".
    void logout(int confirm, int type, int mode)
    {
        note(QStringLiteral("logout %1 %2 %3").arg(confirm).arg(type).arg(mode));
    }
};

// The opposite of the prompt: these methods act without asking, so they are expected only after
// our own dialog was answered with yes.
class KdeShutdown : public StandIn {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.Shutdown")
public:
    explicit KdeShutdown(Calls& calls) : StandIn(calls, "kde-shutdown") {}
public slots:
    void logout() { note(QStringLiteral("logout")); }
    void logoutAndShutdown() { note(QStringLiteral("logoutAndShutdown")); }
    void logoutAndReboot() { note(QStringLiteral("logoutAndReboot")); }
};

class XfceSession : public StandIn {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.xfce.Session.Manager")
public:
    explicit XfceSession(Calls& calls) : StandIn(calls, "xfce") {}
public slots:
    // The first flag separates the two paths: "true true" lets Xfce ask, "false true" logs out
    // directly, with saving allowed in both.
    void Logout(bool showDialog, bool allowSave)
    {
        note(QStringLiteral("Logout ") + flag(showDialog) + QLatin1Char(' ') + flag(allowSave));
    }
    // Neither this nor Restart has a flag for a dialog, so both can serve only a request that the
    // user has already confirmed.
    void Shutdown(bool allowSave) { note(QStringLiteral("Shutdown ") + flag(allowSave)); }
    void Restart(bool allowSave) { note(QStringLiteral("Restart ") + flag(allowSave)); }
};

class FileManager : public StandIn {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit FileManager(Calls& calls) : StandIn(calls, "files") {}
public slots:
    void ShowItemProperties(const QStringList& uris, const QString& startupId)
    {
        // An empty startup id is written as "-" so that it stays visible: one file and no id give
        // "ShowItemProperties <uri> -".
        note(QStringLiteral("ShowItemProperties ") + uris.join(u',') + QLatin1Char(' ') +
             (startupId.isEmpty() ? QStringLiteral("-") : startupId));
    }
};

// Where each stand-in lives on the bus.
struct Place {
    const char* name;  // the key the tests use
    const char* service;
    // The object path, registered once for the whole run, whether or not the name is owned.
    const char* path;
};
const Place kPlaces[] = {
    {"gnome", "org.gnome.SessionManager", "/org/gnome/SessionManager"},
    {"kde-prompt", "org.kde.LogoutPrompt", "/LogoutPrompt"},
    {"ksmserver", "org.kde.ksmserver", "/KSMServer"},
    {"kde-shutdown", "org.kde.Shutdown", "/Shutdown"},
    {"xfce", "org.xfce.SessionManager", "/org/xfce/SessionManager"},
    {"files", "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1"},
};

// Searches the whole widget tree and compares the full text, so a label with a mnemonic "&" would
// not match. Returns null when there is no such button; the callers check for it before clicking.
QPushButton* buttonWithText(QWidget* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

constexpr int kAnswerTimeoutMs = 500;

}  // namespace

class TestDesktopServices : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip here skips every test of the class, since none of them can do without a bus.
        if (PrivateBus::daemonPath().isEmpty())
            QSKIP("dbus-daemon is not installed");
        // start() reports failure as a text, so an empty string means the bus is up.
        const QString why = bus.start();
        QVERIFY2(why.isEmpty(), qPrintable(why));

        // The stand-ins answer on a thread of their own, since each call blocks the caller.
        service.start();
        // Same order as kPlaces. They are created without a parent because moveToThread() refuses
        // an object that has one.
        standIns = {new GnomeSession(calls),     new KdeLogoutPrompt(calls),
                    new KdeSessionServer(calls), new KdeShutdown(calls),
                    new XfceSession(calls),      new FileManager(calls)};
        for (int i = 0; i < standIns.size(); ++i) {
            // Before registerObject, so that calls are delivered through the service thread's
            // event loop from the first one on.
            standIns[i]->moveToThread(&service);
            // One connection per service, so that each name comes and goes on its own.
            QDBusConnection conn = QDBusConnection::connectToBus(bus.address(), connection(i));
            QVERIFY2(conn.isConnected(), qPrintable(conn.lastError().message()));
            // Only slots are exported, so each method to be offered on the bus has to stand under
            // "public slots".
            QVERIFY(conn.registerObject(QLatin1String(kPlaces[i].path), standIns[i],
                                        QDBusConnection::ExportAllSlots));
        }
    }
    void cleanupTestCase()
    {
        for (int i = 0; i < standIns.size(); ++i)
            QDBusConnection::disconnectFromBus(connection(i));
        // Each object is deleted in the thread it lives in, and the blocking call waits for that.
        // The thread's event loop must still be running here: after quit() the wait would have no
        // end.
        for (StandIn* s : std::as_const(standIns))
            QMetaObject::invokeMethod(
                s, [s] { delete s; }, Qt::BlockingQueuedConnection);
        service.quit();
        // A running QThread must not be destroyed. If set-up was skipped, the list is empty and
        // the thread never started, so everything here returns at once.
        service.wait();
    }
    // Runs before each data row, so neither lines nor a refusal left by an earlier row can reach
    // the next.
    void init()
    {
        calls.take();
        for (StandIn* s : std::as_const(standIns))
            s->behaviour = Behaviour::Answer;
    }
    void cleanup()
    {
        // Runs after each row, failed ones included. Giving up a name that was not owned does no
        // harm, so all are tried without keeping track of which were running.
        for (int i = 0; i < standIns.size(); ++i)
            QDBusConnection(connection(i)).unregisterService(QLatin1String(kPlaces[i].service));
        // The wrapper goes before the dialog system it was built on and before the window whose
        // handle it holds.
        cdlg.reset();
        shell.reset();
        owner.reset();
    }

    // The session manager's own confirmation, tried before ours.
    void desktopConfirms_data()
    {
        QTest::addColumn<QStringList>("running");
        QTest::addColumn<QStringList>("refusing");
        // SessionAction travels through the table as an int and is cast back in the test.
        QTest::addColumn<int>("action");
        // The expected return value: true when the desktop has taken over the question, false when
        // our own dialog has to ask.
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("expected");
        const int logOut = int(SessionAction::LogOut);
        const int powerOff = int(SessionAction::PowerOff);
        const int reboot = int(SessionAction::Reboot);
        const QStringList none;
        QTest::newRow("GNOME log out: with its dialog")
            << QStringList {"gnome"} << none << logOut << true << QStringList {"gnome Logout 0"};
        QTest::newRow("GNOME power off")
            << QStringList {"gnome"} << none << powerOff << true << QStringList {"gnome Shutdown"};
        QTest::newRow("GNOME reboot")
            << QStringList {"gnome"} << none << reboot << true << QStringList {"gnome Reboot"};
        // Both Plasma services run here, and only the prompt may be called: the session server is
        // the second choice.
        QTest::newRow("Plasma's prompt")
            << QStringList {"kde-prompt", "ksmserver"} << none << reboot << true
            << QStringList {"kde-prompt promptReboot"};
        QTest::newRow("Plasma's older session server: confirm, halt")
            << QStringList {"ksmserver"} << none << powerOff << true
            << QStringList {"ksmserver logout 1 2 -1"};
        QTest::newRow("Xfce's log-out dialog") << QStringList {"xfce"} << none << logOut << true
                                               << QStringList {"xfce Logout true true"};
        // The service is running, yet no call is expected: its Shutdown would act at once, without
        // the confirmation this path promises.
        QTest::newRow("Xfce has no dialog to shut down")
            << QStringList {"xfce"} << none << powerOff << false << QStringList {};
        QTest::newRow("org.kde.Shutdown asks nothing")
            << QStringList {"kde-shutdown"} << none << reboot << false << QStringList {};
        // A refusal moves the request on to the next service. Both attempts are recorded, in the
        // order they were tried.
        QTest::newRow("GNOME refuses: Plasma's prompt next")
            << QStringList {"gnome", "kde-prompt"} << QStringList {"gnome"} << powerOff << true
            << QStringList {"gnome Shutdown", "kde-prompt promptShutDown"};
        QTest::newRow("GNOME refuses, nothing else")
            << QStringList {"gnome"} << QStringList {"gnome"} << logOut << false
            << QStringList {"gnome Logout 0"};
        QTest::newRow("nothing answers") << none << none << powerOff << false << QStringList {};
    }
    void desktopConfirms()
    {
        QFETCH(QStringList, running);
        QFETCH(QStringList, refusing);
        QFETCH(int, action);
        QFETCH(bool, taken);
        QFETCH(QStringList, expected);
        run(running, refusing);
        FakeSessionControl fallback;
        DesktopSessionControl control(fallback, bus.address(), kAnswerTimeoutMs);
        QCOMPARE(control.requestConfirmedByDesktop(SessionAction(action)), taken);
        // Read before take(), which clears it. The row with two expected calls still has to show
        // one connection; rows without calls show 0.
        QCOMPARE(calls.connections(), qsizetype(expected.isEmpty() ? 0 : 1));  // joined once
        QCOMPARE(calls.take(), expected);
        QVERIFY(fallback.requests.isEmpty());  // never acts without a confirmation
    }

    // A session manager whose dialog stays open gives no answer: the request is its.
    void desktopDialogStaysOpen()
    {
        run({"gnome"}, {});
        // The call is recorded but gets no reply. Running out of time therefore counts as taken,
        // unlike an error reply, which counts as refused; otherwise a second dialog of ours would
        // appear beside the open one.
        standIn("gnome")->behaviour = Behaviour::StayOpen;
        FakeSessionControl fallback;
        DesktopSessionControl control(fallback, bus.address(), kAnswerTimeoutMs);
        QVERIFY(control.requestConfirmedByDesktop(SessionAction::Reboot));
        QCOMPARE(calls.take(), QStringList {"gnome Reboot"});
    }

    // After the user said yes in our dialog: the session manager without its dialog, else
    // the fallback (logind).
    void confirmedRequest_data()
    {
        QTest::addColumn<QStringList>("running");
        QTest::addColumn<QStringList>("refusing");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("expected");
        // Whether the same action must also reach the fallback, after the desktop calls listed
        // under "expected".
        QTest::addColumn<bool>("fallback");
        const int logOut = int(SessionAction::LogOut);
        const int powerOff = int(SessionAction::PowerOff);
        const int reboot = int(SessionAction::Reboot);
        const QStringList none;
        QTest::newRow("GNOME log out without its dialog")
            << QStringList {"gnome"} << none << logOut << QStringList {"gnome Logout 1"} << false;
        QTest::newRow("GNOME power off") << QStringList {"gnome"} << none << powerOff
                                         << QStringList {"gnome RequestShutdown"} << false;
        QTest::newRow("org.kde.Shutdown reboot")
            << QStringList {"kde-shutdown"} << none << reboot
            << QStringList {"kde-shutdown logoutAndReboot"} << false;
        QTest::newRow("Xfce log out: no dialog, save")
            << QStringList {"xfce"} << none << logOut << QStringList {"xfce Logout false true"}
            << false;
        QTest::newRow("Xfce shut down") << QStringList {"xfce"} << none << powerOff
                                        << QStringList {"xfce Shutdown true"} << false;
        QTest::newRow("Xfce restart")
            << QStringList {"xfce"} << none << reboot << QStringList {"xfce Restart true"} << false;
        // The refused call still shows in the list, and the fallback then gets the same action.
        QTest::newRow("Xfce refuses: logind")
            << QStringList {"xfce"} << QStringList {"xfce"} << powerOff
            << QStringList {"xfce Shutdown true"} << true;
        // Both services are running but would only ask the user a second time, so neither may be
        // called.
        QTest::newRow("a prompt alone does not act: logind")
            << QStringList {"kde-prompt", "ksmserver"} << none << reboot << QStringList {} << true;
        QTest::newRow("nothing answers: logind")
            << none << none << logOut << QStringList {} << true;
    }
    void confirmedRequest()
    {
        QFETCH(QStringList, running);
        QFETCH(QStringList, refusing);
        QFETCH(int, action);
        QFETCH(QStringList, expected);
        QFETCH(bool, fallback);
        run(running, refusing);
        FakeSessionControl logind;
        DesktopSessionControl control(logind, bus.address(), kAnswerTimeoutMs);
        QString why;
        // True in all the rows: where the desktop did not act, the success comes from the fake
        // fallback.
        QVERIFY(control.request(SessionAction(action), &why));
        QCOMPARE(calls.take(), expected);
        // Compares the whole list, so an action that went to both the desktop and the fallback, or
        // to the fallback twice, fails as well.
        QCOMPARE(logind.requests,
                 fallback ? QList<SessionAction> {SessionAction(action)} : QList<SessionAction> {});
    }

    void noBusFallsBack()
    {
        FakeSessionControl logind;
        // Makes the fallback refuse too, so that its failure and its reason can be followed back
        // to the caller.
        logind.accept = false;
        DesktopSessionControl control(logind, bus.missingAddress(), kAnswerTimeoutMs);
        QVERIFY(!control.requestConfirmedByDesktop(SessionAction::PowerOff));
        QString why;
        QVERIFY(!control.request(SessionAction::PowerOff, &why));
        QCOMPARE(why, logind.refusal);
        // Exactly one entry after two calls: the attempt to let the desktop confirm must not have
        // touched the fallback.
        QCOMPARE(logind.requests, QList<SessionAction> {SessionAction::PowerOff});
    }

    // The whole prompt: who asks the user, and what is done after a yes or a no.
    void prompts_data()
    {
        QTest::addColumn<QStringList>("running");
        QTest::addColumn<bool>("restart");
        // Passed to setflags() unchanged. With restart set, Xfce is expected to get a log-out for
        // 0 and a restart for 2.
        QTest::addColumn<qint32>("flags");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<int>("answer");  // our dialog: -1 must not show, 0 no, 1 yes
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("logind");  // SessionAction asked of logind, -1 none
        const int powerOff = int(SessionAction::PowerOff);
        const QStringList none;
        QTest::newRow("GNOME asks: no dialog of ours")
            << QStringList {"gnome"} << false << 0 << QString() << -1
            << QStringList {"gnome Shutdown"} << -1;
        QTest::newRow("Xfce log-out dialog asks")
            << QStringList {"xfce"} << true << 0 << QString() << -1
            << QStringList {"xfce Logout true true"} << -1;
        QTest::newRow("Xfce restart: ours asks, yes")
            << QStringList {"xfce"} << true << 2 << QString() << 1
            << QStringList {"xfce Restart true"} << -1;
        QTest::newRow("Xfce restart: ours asks, no")
            << QStringList {"xfce"} << true << 2 << QString() << 0 << none << -1;
        // None of the desktop's own prompts takes a text, so a caller's text can only be shown in
        // our dialog. The expected list has RequestReboot alone, with no earlier Reboot that would
        // have asked twice.
        QTest::newRow("a text of the caller's: ours asks, then GNOME acts")
            << QStringList {"gnome"} << true << 0xFF << QStringLiteral("Параметры изменены.") << 1
            << QStringList {"gnome RequestReboot"} << -1;
        QTest::newRow("nothing answers: ours asks, yes, logind")
            << none << false << 0 << QString() << 1 << none << powerOff;
        QTest::newRow("nothing answers: ours asks, no")
            << none << false << 0 << QString() << 0 << none << -1;
    }
    void prompts()
    {
        QFETCH(QStringList, running);
        QFETCH(bool, restart);
        QFETCH(qint32, flags);
        QFETCH(QString, prompt);
        QFETCH(int, answer);
        QFETCH(QStringList, expected);
        QFETCH(int, logind);
        run(running, {});
        FakeSessionControl fallback;
        DesktopSessionControl session(fallback, bus.address(), kAnswerTimeoutMs);
        // No file manager is passed, as these prompts do not need one.
        makeWrapper(session, nullptr);
        cdlg->setflags(flags);
        cdlg->setDialogPrompt(prompt);
        bool shown = false;
        QString text;
        // Has to be in place before the Show call, which returns only once the dialog is closed.
        Answer ours(QStringLiteral("sessionConfirm"), [&](QWidget* w) {
            shown = true;
            text = qobject_cast<QMessageBox*>(w)->text();
            // Where no dialog should appear (-1) this picks the "no" button, so an unexpected
            // dialog is closed and the test fails on the comparison below instead of hanging.
            QPushButton* button =
                buttonWithText(w, answer == 1 ? QStringLiteral("Да") : QStringLiteral("Нет"));
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        });
        if (restart)
            cdlg->ShowRestart();
        else
            cdlg->ShowShutDown();
        // -1 expects no dialog; 0 and 1 both expect one and differ only in the button.
        QCOMPARE(shown, answer >= 0);
        // The caller's text has to come first; whatever our dialog adds after it is not checked.
        if (!prompt.isEmpty())
            QVERIFY2(text.startsWith(prompt), qPrintable(text));
        QCOMPARE(calls.take(), expected);
        QCOMPARE(fallback.requests,
                 logind < 0 ? QList<SessionAction> {}
                            : QList<SessionAction> {SessionAction(logind)});
    }

    // What the start of a connection tells of a bus, whatever kind of address names it.
    void probe_data()
    {
        // The words are placeholders, replaced in probe(), because the real addresses exist only
        // once the bus is running. A semicolon separates alternatives, which are tried from left
        // to right.
        QTest::addColumn<QString>("address");  // BUS: the private bus, SILENT: a silent socket
        QTest::addColumn<int>("reach");
        const int answers = int(SessionBus::Reach::Answers);
        const int silent = int(SessionBus::Reach::Silent);
        const int unreachable = int(SessionBus::Reach::Unreachable);
        QTest::newRow("the private bus") << "BUS" << answers;
        QTest::newRow("%-escaped path") << "BUS-ESCAPED" << answers;
        // An address that fails at once is passed over, and the next one decides the result.
        QTest::newRow("a missing bus first, then the private one") << "MISSING;BUS" << answers;
        QTest::newRow("a socket that stays silent") << "SILENT" << silent;
        // A silent address is not passed over, even with a good bus behind it: the result has to
        // tell what a real connection would run into.
        QTest::newRow("silent first: the library would wait there") << "SILENT;BUS" << silent;
        QTest::newRow("no such socket") << "MISSING" << unreachable;
        QTest::newRow("disabled") << "disabled:" << unreachable;
        // Counts on nothing listening on port 1 of this machine.
        QTest::newRow("refused on the loopback") << "tcp:host=127.0.0.1,port=1" << unreachable;
        QTest::newRow("not tried here") << "autolaunch:" << int(SessionBus::Reach::Unknown);
    }
    void probe()
    {
        QFETCH(QString, address);
        QFETCH(int, reach);
        QTemporaryDir temp;
        SilentSocket silent;
        QVERIFY(silent.listenUnix(temp.filePath(QStringLiteral("silent"))));
        QString escaped = bus.address();
        escaped.replace(u'/', QStringLiteral("%2f"));
        // Gives back the first slash only, so that the path still starts as an absolute one:
        // unix:path=/tmp/a becomes unix:path=%2ftmp%2fa and then unix:path=/tmp%2fa.
        escaped.replace(QStringLiteral("unix:path=%2f"), QStringLiteral("unix:path=/"));
        // The longer placeholder goes first. Replacing BUS before it would turn BUS-ESCAPED into
        // the plain address followed by "-ESCAPED".
        address.replace(QStringLiteral("BUS-ESCAPED"), escaped);
        address.replace(QStringLiteral("BUS"), bus.address());
        address.replace(QStringLiteral("MISSING"), bus.missingAddress());
        address.replace(QStringLiteral("SILENT"),
                        QStringLiteral("unix:path=") + temp.filePath(QStringLiteral("silent")));
        QElapsedTimer clock;
        clock.start();
        QString why;
        QCOMPARE(int(SessionBus::probe(address, kAnswerTimeoutMs, &why)), reach);
        // At most 1500 ms for the whole address list: the time limit plus a second of slack for a
        // busy machine.
        QVERIFY2(clock.elapsed() < kAnswerTimeoutMs + 1000, qPrintable(why));
    }

    // The toolkit's accessibility layer asks org.a11y.Bus before the first window and waits
    // long: whether that service answers in time, and, on the same connection, whether the
    // bus itself does (start-up sets aside the one that says nothing, not the other).
    void accessibilityProbe_data()
    {
        QTest::addColumn<int>("standInKind");  // -2 a silent bus, -1 none, 0 silent, 1 answering
        QTest::addColumn<int>("reach");
        // What the probe reports about the bus itself, next to its verdict on the service.
        QTest::addColumn<int>("busReach");
        const int answers = int(SessionBus::Reach::Answers);
        const int silent = int(SessionBus::Reach::Silent);
        QTest::newRow("a bus that says nothing") << -2 << silent << silent;
        // The two verdicts differ here: the service is missing, while the bus that says so is
        // plainly answering.
        QTest::newRow("no accessibility service")
            << -1 << int(SessionBus::Reach::Unreachable) << answers;
        QTest::newRow("one that answers") << 1 << answers << answers;
        QTest::newRow("one that never answers") << 0 << silent << answers;
    }
    void accessibilityProbe()
    {
        QFETCH(int, standInKind);
        QFETCH(int, reach);
        QFETCH(int, busReach);
        QTemporaryDir temp;
        SilentSocket silent;
        QString address = bus.address();
        if (standInKind == -2) {
            QVERIFY(silent.listenUnix(temp.filePath(QStringLiteral("silent"))));
            address = QStringLiteral("unix:path=") + temp.filePath(QStringLiteral("silent"));
        }
        // Created in every row but started only for kinds 0 and 1; otherwise it never gets on the
        // bus.
        AccessibilityStandIn standIn;
        standIn.moveToThread(&service);  // answers while the probe waits
        if (standInKind >= 0) {
            const QString why = standIn.start(bus.address(), standInKind == 1);
            QVERIFY2(why.isEmpty(), qPrintable(why));
        }
        QString why;
        // No row expects Unknown, so a probe that leaves this unset fails the comparison.
        SessionBus::Reach ofBus = SessionBus::Reach::Unknown;
        QCOMPARE(int(SessionBus::accessibilityProbe(address, kAnswerTimeoutMs, &why, &ofBus)),
                 reach);
        QCOMPARE(int(ofBus), busReach);
        // An object can be moved only from the thread it lives in, hence the call over there. It
        // has to be back before this function ends, since it is a local and is destroyed in the
        // test's thread.
        QMetaObject::invokeMethod(
            &standIn, [&standIn] { standIn.moveToThread(qApp->thread()); },
            Qt::BlockingQueuedConnection);
    }

    // A bus that takes the connection and then says nothing (a frozen desktop, a stopped
    // daemon): the prompt does not hang, our own dialog asks, within the time limit.
    void silentBusPromptsOurs_data()
    {
        QTest::addColumn<bool>("stoppedDaemon");
        QTest::addColumn<bool>("restart");
        QTest::newRow("silent socket: shut down") << false << false;
        QTest::newRow("silent socket: restart") << false << true;
        QTest::newRow("dbus-daemon under SIGSTOP: shut down") << true << false;
        QTest::newRow("dbus-daemon under SIGSTOP: restart") << true << true;
    }
    void silentBusPromptsOurs()
    {
        QFETCH(bool, stoppedDaemon);
        QFETCH(bool, restart);
        QTemporaryDir temp;
        SilentSocket silent;
        PrivateBus stopped;
        QString address;
        if (stoppedDaemon) {
            const QString why = stopped.start();
            QVERIFY2(why.isEmpty(), qPrintable(why));
            // Paused only after it has started: the socket exists and connections can be made, but
            // no process is there to reply.
            QVERIFY(stopped.pause());
            address = stopped.address();
        } else {
            QVERIFY(silent.listenUnix(temp.filePath(QStringLiteral("bus"))));
            address = QStringLiteral("unix:path=") + temp.filePath(QStringLiteral("bus"));
        }
        FakeSessionControl fallback;
        // With the default limits the wait is longer than in the other tests, hence the bound of
        // 10 seconds below.
        DesktopSessionControl session(fallback, address);  // the program's own time limits
        makeWrapper(session, nullptr);
        QElapsedTimer clock;
        clock.start();
        // Stays -1 if the dialog never shows. That value would pass the upper bound, so it is
        // checked for separately.
        qint64 shownAfter = -1;
        Answer ours(QStringLiteral("sessionConfirm"), [&](QWidget* w) {
            shownAfter = clock.elapsed();
            // Answering no ends the prompt without an action, which lets the test also check that
            // the fallback got no request.
            QPushButton* no = buttonWithText(w, QStringLiteral("Нет"));
            QVERIFY(no);
            QTest::mouseClick(no, Qt::LeftButton);
        });
        if (restart)
            cdlg->ShowRestart();
        else
            cdlg->ShowShutDown();
        QVERIFY(shownAfter >= 0);
        QVERIFY2(shownAfter < 10000, qPrintable(QString::number(shownAfter)));
        QVERIFY(fallback.requests.isEmpty());
    }

    // The property sheet: the file manager's where it answers, ours otherwise.
    void propertySheet_data()
    {
        QTest::addColumn<QStringList>("running");
        QTest::addColumn<QStringList>("refusing");
        QTest::addColumn<bool>("ours");
        QTest::newRow("the file manager shows it")
            << QStringList {"files"} << QStringList {} << false;
        QTest::newRow("the file manager refuses: ours")
            << QStringList {"files"} << QStringList {"files"} << true;
        QTest::newRow("no file manager: ours") << QStringList {} << QStringList {} << true;
    }
    void propertySheet()
    {
        QFETCH(QStringList, running);
        QFETCH(QStringList, refusing);
        QFETCH(bool, ours);
        QTemporaryDir dir;
        // Non-ASCII letters, a space, "#" and "%" all need escaping in a URI. Left as it is, "#"
        // would start a fragment and cut the name short.
        const QString path = dir.filePath(QStringLiteral("отчёт #1 100%.txt"));
        // The file has to exist, or the not-found message would come up in place of a property
        // sheet.
        QVERIFY(writeFile(path, "x"));
        run(running, refusing);
        FakeSessionControl session;
        FileManagerProperties files(bus.address(), kAnswerTimeoutMs);
        makeWrapper(session, &files);
        // The same selector as in the "missing file" row further down, where the name is a file
        // path.
        cdlg->setflags(0x200);
        bool shown = false;
        Answer sheet(QStringLiteral("propertySheet"), [&](QWidget* w) {
            shown = true;
            // Closes our sheet so that ShowObjectProp() can return.
            qobject_cast<QDialog*>(w)->reject();
        });
        cdlg->ShowObjectProp(path, QStringLiteral("Права"));
        QCOMPARE(shown, ours);
        const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        // Checks the expected value itself: "#" must have become %23 and "%" must have become %25,
        // or the comparison below would prove little.
        QVERIFY(uri.contains(QStringLiteral("%23")) && uri.contains(QStringLiteral("%25")));
        // A refusing file manager has still been asked, so its call is expected too; only without
        // one is the list empty. The closing "-" stands for an empty startup id.
        QCOMPARE(calls.take(),
                 running.isEmpty() ? QStringList {}
                                   : QStringList {"files ShowItemProperties " + uri + " -"});
    }

    // What cannot be found is told by our message; the file manager is not asked.
    void propertySheetNotFound_data()
    {
        QTest::addColumn<qint32>("flags");
        QTest::addColumn<QString>("name");
        QTest::newRow("missing file") << 0x200 << QStringLiteral("/nonexistent/отчёт.txt");
        // The directory exists, yet it must be reported as not found: with this selector the name
        // given does not count as a path.
        QTest::newRow("selector 0: empty path") << 0x000 << QStringLiteral("/etc");
        QTest::newRow("a printer") << 0x100 << QStringLiteral("tallowick-no-such-printer");
    }
    void propertySheetNotFound()
    {
        QFETCH(qint32, flags);
        QFETCH(QString, name);
        // The file manager is running and willing, so a request sent by mistake would be recorded
        // and fail the last check.
        run({"files"}, {});
        FakeSessionControl session;
        FileManagerProperties files(bus.address(), kAnswerTimeoutMs);
        makeWrapper(session, &files);
        cdlg->setflags(flags);
        Answer notFound(QStringLiteral("objectNotFound"),
                        [](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
        cdlg->ShowObjectProp(name, QString());
        // Without this the test would also pass if nothing had been shown at all.
        QVERIFY(notFound.answered());
        QCOMPARE(calls.take(), QStringList {});
    }

private:
    // Qt keeps connections under such names for the whole process, so set-up, run() and both
    // clean-ups reach the same one through the index.
    static QString connection(int i) { return QStringLiteral("stand-in-%1").arg(i); }
    // Null for a name that is not in kPlaces.
    StandIn* standIn(const QString& name)
    {
        for (int i = 0; i < standIns.size(); ++i)
            if (QLatin1String(kPlaces[i].name) == name)
                return standIns[i];
        return nullptr;
    }
    // Puts the named stand-ins on the bus, the refusing ones refusing.
    void run(const QStringList& running, const QStringList& refusing)
    {
        for (int i = 0; i < standIns.size(); ++i) {
            const QString name = QLatin1String(kPlaces[i].name);
            // Constructing a QDBusConnection from a name looks up the existing connection and
            // opens no new one. Once the name is claimed, calls to the service reach the object
            // registered in initTestCase.
            if (running.contains(name))
                QVERIFY(QDBusConnection(connection(i))
                            .registerService(QLatin1String(kPlaces[i].service)));
            // Lasts for this row only, as init() sets all of them back to Answer.
            if (refusing.contains(name))
                standIns[i]->behaviour = Behaviour::Refuse;
        }
    }
    // Builds the chain that the dialog tests drive: session control and file manager at the
    // bottom, the Qt dialog system on them, the wrapper on top. A null file manager leaves that
    // service out.
    void makeWrapper(SessionControl& session, FileManagerProperties* files)
    {
        shell = std::make_unique<QtShellDialogSystem>(session, files);
        cdlg = std::make_unique<Cdlg>(DialogSystem {fileDialogs, *shell, printFont});
        owner = std::make_unique<QWidget>();
        // A real, visible window serves as the owner, and the wrapper knows it by its handle, not
        // by pointer.
        owner->show();
        cdlg->sethOwner(WindowHandles::handleFor(owner.get()));
    }

    PrivateBus bus;
    QThread service;
    Calls calls;
    // Owning raw pointers: cleanupTestCase deletes them on the service thread, where an ordinary
    // destructor would run on the wrong one.
    QList<StandIn*> standIns;
    QtFileDialogSystem fileDialogs;  // not used here
    FakePrintFontSystem printFont;  // not used here
    // Rebuilt by makeWrapper() for each dialog test and released in cleanup(); null in the tests
    // that use no dialogs.
    std::unique_ptr<QtShellDialogSystem> shell;
    std::unique_ptr<Cdlg> cdlg;
    std::unique_ptr<QWidget> owner;
};

// The tests show widgets, so the generated main has to create a full application object. The moc
// file is included below because classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestDesktopServices)
#include "test_desktop_services.moc"
