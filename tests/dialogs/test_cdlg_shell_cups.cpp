// The property sheet of a real printer: a private CUPS scheduler with one PDF queue, started
// for this test alone. Without CUPS and its PDF driver the test skips.
#include "dialogs/cdlg.h"
#include "platform/qt_dialogs.h"
#include "platform/window_handles.h"
#include "test_cdlg_shell_answer.h"

#include <QLabel>
#include <QPrinterInfo>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <unistd.h>

namespace {

// Serves as queue name for the script and as object name for ShowObjectProp, and must come back
// unchanged in the sheet's name label.
const QString kQueue = QStringLiteral("TallowickSheet");

// Runs the server script and blocks for up to 30 seconds. True means exit code 0; exitCode is -1
// when bash could not start, the script ran out of time or it crashed.
bool runScript(const QStringList& arguments, QString& output, int& exitCode)
{
    QProcess process;
    // Error text joins the output so that skip and failure messages can show it. After a good
    // start the whole output becomes CUPS_SERVER, so the script may print nothing else on either
    // channel.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"),
                  QStringList{QStringLiteral(TALLOWICK_SOURCE_DIR "/scripts/cups_test_server.sh")} + arguments);
    if (!process.waitForFinished(30000)) {
        // kill() does not wait, so the short wait lets the process end before QProcess is
        // destroyed.
        process.kill();
        process.waitForFinished(2000);
        output = QStringLiteral("the CUPS server script did not finish");
        exitCode = -1;
        return false;
    }
    output = QString::fromLocal8Bit(process.readAll()).trimmed();
    exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return exitCode == 0;
}

}  // namespace

class TestCdlgShellCups : public QObject {
    Q_OBJECT

    QTemporaryDir m_serverDir{QStringLiteral("/tmp/tallowick-cups-XXXXXX")};
    bool m_started = false;

private slots:
    void initTestCase()
    {
        QVERIFY(m_serverDir.isValid());
        // Set before the script runs, because the child process inherits this environment.
        qputenv("TALLOWICK_CUPS_LIFETIME", "60");
        QString output;
        int exitCode = 0;
        if (!runScript({QStringLiteral("start"), m_serverDir.path(), kQueue}, output, exitCode)) {
            // Exit code 3 skips for every user. Other failures, -1 included, skip for an ordinary
            // user and fail only for root.
            if (exitCode == 3)
                QSKIP(qPrintable(QStringLiteral("no private CUPS server: %1").arg(output)));
            if (::geteuid() != 0)
                QSKIP(qPrintable(QStringLiteral("the private CUPS server did not start without root: %1").arg(output)));
            QFAIL(qPrintable(QStringLiteral("the private CUPS server did not start: ") + output));
        }
        // cleanupTestCase runs even after a skip or failure here, so the flag tells it whether
        // there is a server to stop.
        m_started = true;
        // Before the print system is first asked in this process.
        qputenv("CUPS_SERVER", output.toLocal8Bit());
        QCOMPARE(QPrinterInfo::availablePrinterNames(), QStringList{kQueue});
    }

    void cleanupTestCase()
    {
        if (!m_started)
            return;
        QString output;
        int exitCode = 0;
        runScript({QStringLiteral("stop"), m_serverDir.path()}, output, exitCode);
    }

    void printerSheet()
    {
        QtDialogs dialogs;
        Cdlg dlg(dialogs.system());
        QWidget owner;
        owner.show();
        dlg.sethOwner(WindowHandles::handleFor(&owner));
        dlg.setflags(0x100);
        QString page, name, model, isDefault;
        QWidget* parent = nullptr;
        // The handler only copies values out: a failing QCOMPARE in it would return from the
        // lambda alone and skip reject(), leaving the sheet open.
        Answer answer(QStringLiteral("propertySheet"), [&](QWidget* w) {
            parent = w->parentWidget();
            auto* pages = w->findChild<QTabWidget*>(QStringLiteral("pages"));
            page = pages->tabText(pages->currentIndex());
            name = w->findChild<QLabel*>(QStringLiteral("name"))->text();
            model = w->findChild<QLabel*>(QStringLiteral("model"))->text();
            isDefault = w->findChild<QLabel*>(QStringLiteral("default"))->text();
            qobject_cast<QDialog*>(w)->reject();
        });
        // The page name picks the tab, so the handler must find this one current.
        dlg.ShowObjectProp(kQueue, QStringLiteral("Общие"));
        QVERIFY(answer.answered());
        QCOMPARE(parent, &owner);
        QCOMPARE(page, QStringLiteral("Общие"));
        QCOMPARE(name, kQueue);
        QVERIFY2(model.contains(QStringLiteral("CUPS-PDF")), qPrintable(model));
        QCOMPARE(isDefault, QStringLiteral("да"));

        // The same name as a path (kind 2) is no file here.
        dlg.setflags(0x200);
        Answer missing(QStringLiteral("objectNotFound"), [](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
        dlg.ShowObjectProp(kQueue, QStringLiteral("Общие"));
        QVERIFY(missing.answered());
    }
};

QTEST_MAIN(TestCdlgShellCups)
#include "test_cdlg_shell_cups.moc"
