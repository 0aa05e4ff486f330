// ShowPrinter with a print server that takes the connection and never answers: the printer
// failure box comes within the time limit, and no print dialog.
#include "desktop/print/print_server.h"
#include "dialogs/cdlg.h"
#include "modal_script.h"
#include "platform/sys_error.h"
#include "silent_socket.h"
#include "static_print_dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

class TestCdlgPrinterSilentServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { std::setlocale(LC_ALL, "C.UTF-8"); }

    void failureBoxInTime()
    {
        StaticPrintDialogs dialogs;
        Cdlg dlg(dialogs.system());
        dlg.setCancelError(true);
        QElapsedTimer clock;
        clock.start();
        qint64 shownAfter = -1;
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        ModalScript steps({[&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            shownAfter = clock.elapsed();
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->accept();
            return true;
        }});

        dlg.ShowPrinter();  // returns normally

        QVERIFY(steps.finished());
        QCOMPARE(steps.seen, QStringList {QStringLiteral("QMessageBox")});
        QVERIFY2(shownAfter >= 0 && shownAfter < 10000, qPrintable(QString::number(shownAfter)));
        QCOMPARE(title, QStringLiteral("Ошибка доступа к принтеру."));
        QCOMPARE(icon, QMessageBox::Warning);
        QVERIFY2(text.startsWith(SysError::describe(ErrorNumber::PrinterInfo)) &&
                     text.contains(QStringLiteral("не ответил")),
                 qPrintable(text));
        QCOMPARE(dialogs.printFont.memory().allocatedCount(), 0);

        // Walking the installed printers gives up in time as well, with the error.
        clock.restart();
        QVERIFY_THROWS_EXCEPTION(SysError, dialogs.printFont.installedPrinters());
        QVERIFY(clock.elapsed() < 10000);
    }
};

int main(int argc, char* argv[])
{
    // Before the print system is first asked: a server that takes connections and says
    // nothing.
    QTemporaryDir dir;
    SilentSocket server;
    const QString socket = dir.filePath(QStringLiteral("cups.sock"));
    if (!dir.isValid() || !server.listenUnix(socket))
        return 1;
    qputenv("CUPS_SERVER", QFile::encodeName(socket));
    QApplication app(argc, argv);
    TestCdlgPrinterSilentServer test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_cdlg_printer_silent_server.moc"
