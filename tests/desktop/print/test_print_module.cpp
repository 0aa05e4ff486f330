// The print module as the program reaches it: QtDialogs loads tallowick-print at the first
// print or font call, the owners of its dialogs are resolved through the program's own table
// of window handles, and the printers come from a private CUPS scheduler (skipped without
// it). A module that is missing or of another build leaves the calls failing as without a
// print system, with one line in the log. This test links no print code of its own.
#include "cdlg_test_access.h"
#include "cups_test_server.h"
#include "desktop/qt_dialogs.h"
#include "desktop/window_handles.h"
#include "dialogs/cdlg.h"
#include "file_helpers.h"
#include "modal_script.h"
#include "platform/sys_error.h"
#include "program_log.h"

#include <QFile>
#include <QFontDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

namespace {

const QString kQueue = QStringLiteral("TallowickModule");

QByteArray mapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

}  // namespace

class TestPrintModule : public QObject {
    Q_OBJECT

    CupsTestServer m_server;
    QString m_noServer;  // why the printer tests skip
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        QVERIFY(m_dir.isValid());
        // Before the print system is first asked, as the printer tests do.
        if (!m_server.isValid() || !m_server.start({kQueue}, "90"))
            m_noServer = QStringLiteral("no private CUPS server: %1").arg(m_server.output());
        else
            qputenv("CUPS_SERVER", m_server.output().toLocal8Bit());
    }

    void cleanupTestCase()
    {
        if (m_server.started())
            m_server.stop();
    }

    // Nothing of printing is loaded until a print or font call, and the first one loads the
    // module with Qt Print Support and CUPS behind it.
    void loadedAtTheFirstCall()
    {
        QtDialogs dialogs({QStringLiteral(TALLOWICK_PRINT_MODULE)});
        Cdlg dlg(dialogs.system());
        QVERIFY(!dialogs.printModule.tried());
        for (const char* library : {"tallowick-print", "libQt6PrintSupport", "libcups"})
            QVERIFY2(!mapped().contains(library), library);

        QWidget owner;
        owner.show();
        dlg.sethOwner(WindowHandles::handleFor(&owner));
        dlg.setFontName(QStringLiteral("Liberation Serif"));
        dlg.setFontSize(12);
        QWidget* parent = nullptr;
        QString family;
        ModalScript steps({onDialog<QFontDialog>(
            [&](QFontDialog* d) {
                parent = d->parentWidget();
                family = d->currentFont().family();
            },
            false)});
        dlg.ShowFont();

        QVERIFY(steps.finished());
        QVERIFY(!steps.timedOut());
        QVERIFY(dialogs.printModule.loaded());
        // The module's dialog over the program's window: the handle came from its table.
        QCOMPARE(parent, &owner);
        QCOMPARE(family, QStringLiteral("Liberation Serif"));
        QCOMPARE(CdlgTestAccess::lastResult(dlg), 0);
        const QByteArray maps = mapped();
        for (const char* library : {"/tallowick-print.so", "/libQt6PrintSupport.so", "/libcups.so"})
            QVERIFY2(maps.contains(library), library);
    }

    // The printers, the print dialog and a printer's property sheet, all through the module.
    void printersThroughTheModule()
    {
        if (!m_noServer.isEmpty())
            QSKIP(qPrintable(m_noServer));
        QtDialogs dialogs({QStringLiteral(TALLOWICK_PRINT_MODULE)});
        Cdlg dlg(dialogs.system());
        QCOMPARE(dialogs.printFont.installedPrinters(), QStringList {kQueue});
        QCOMPARE(dialogs.printFont.printerDeviceName(), kQueue);
        // The module's errors are the program's SysError.
        QVERIFY_THROWS_EXCEPTION(SysError, dialogs.printFont.setCurrentPrinter(5));

        QWidget owner;
        owner.show();
        dlg.sethOwner(WindowHandles::handleFor(&owner));
        QWidget* dialogParent = nullptr;
        // (By class name: the test links no Qt Print Support of its own.)
        ModalScript print({[&](QWidget* w) {
            if (!w->inherits("QPrintDialog"))
                return false;
            dialogParent = w->parentWidget();
            qobject_cast<QDialog*>(w)->reject();
            return true;
        }});
        dlg.ShowPrinter();
        QVERIFY(print.finished());
        QCOMPARE(dialogParent, &owner);

        dlg.setflags(0x100);  // a printer
        QWidget* sheetParent = nullptr;
        QString name;
        Answer sheet(QStringLiteral("propertySheet"), [&](QWidget* w) {
            sheetParent = w->parentWidget();
            name = w->findChild<QLabel*>(QStringLiteral("name"))->text();
            qobject_cast<QDialog*>(w)->reject();
        });
        dlg.ShowObjectProp(kQueue, QStringLiteral("Общие"));
        QVERIFY(sheet.answered());
        QCOMPARE(sheetParent, &owner);
        QCOMPARE(name, kQueue);
    }

    // A module that cannot be used: the calls fail as they do without a print system, and the
    // log says once where it was looked for and why it was not taken.
    void unusableModule_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("why");
        QTest::newRow("missing") << QString() << QStringLiteral("no print module there");
        QTest::newRow("not a module") << QStringLiteral("text") << QStringLiteral("invalid ELF");
        QTest::newRow("another build") << QStringLiteral(TALLOWICK_FOREIGN_PRINT_MODULE)
                                       << QStringLiteral("a module of another build");
    }
    void unusableModule()
    {
        QFETCH(QString, file);
        QFETCH(QString, why);
        QString path = file;
        if (file.isEmpty()) {
            path = m_dir.filePath(QStringLiteral("missing/tallowick-print.so"));
        } else if (file == u"text") {
            path = m_dir.filePath(QStringLiteral("tallowick-print.so"));
            QVERIFY(writeFile(path, QByteArray("not a library\n").repeated(20)));
        }
        const ProgramLog log(false);
        QtDialogs dialogs({path});
        Cdlg dlg(dialogs.system());

        // The font dialog's failure path: no dialog, the cancel where it is asked for.
        dlg.setCancelError(true);
        QVERIFY_THROWS_EXCEPTION(SysError, dlg.ShowFont());
        QCOMPARE(CdlgTestAccess::lastResult(dlg), 0);
        QVERIFY(dialogs.printModule.tried());
        QVERIFY(!dialogs.printModule.loaded());

        // No printer installed: the print dialog's failure box, and nothing to read.
        QString title, text;
        ModalScript failure({[&](QWidget* w) {
            auto* shown = qobject_cast<QMessageBox*>(w);
            if (!shown)
                return false;
            title = shown->windowTitle();
            text = shown->text();
            shown->accept();
            return true;
        }});
        dlg.ShowPrinter();
        QVERIFY(failure.finished());
        QCOMPARE(title, QStringLiteral("Ошибка доступа к принтеру."));
        QVERIFY2(text.startsWith(SysError::describe(ErrorNumber::PrinterInfo)), qPrintable(text));
        QVERIFY(dialogs.printFont.installedPrinters().isEmpty());
        QVERIFY_THROWS_EXCEPTION(SysError, dialogs.printFont.printerDeviceName());

        // A printer's property sheet finds no printer.
        dlg.setflags(0x100);
        Answer notFound(QStringLiteral("objectNotFound"),
                        [](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
        dlg.ShowObjectProp(kQueue, QStringLiteral("Общие"));
        QVERIFY(notFound.answered());

        const QStringList lines = ProgramLog::lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("tallowick.print: ") + path) &&
                     lines.first().contains(why),
                 qPrintable(lines.first()));
    }
};

QTEST_MAIN(TestPrintModule)
#include "test_print_module.moc"
