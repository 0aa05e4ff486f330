// ShowPrinter on a real print system: a private CUPS scheduler with two PDF queues, started
// for this test alone and stopped after it. Without CUPS and its PDF driver the tests skip.
#include "cdlg_test_access.h"
#include "cups_dialogs_fixture.h"
#include "desktop/help_button.h"
#include "modal_script.h"
#include "platform/sys_error.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QTest>

#include <clocale>
#include <cstring>

namespace {

// The order of the two queues is fixed by the checks: both printer lists are expected with
// SpareQueue first, and setCurrentPrinter(1), counting from 0, therefore selects TallowickPDF.
const QString kDefaultQueue = QStringLiteral("SpareQueue");
const QString kPdfQueue = QStringLiteral("TallowickPDF");

}  // namespace

// QObject has to stay the first base, because moc requires it. The second base is inherited
// privately and brings in dlg, sys() and the start and stop of the server. Each ShowPrinter test
// prepares a ModalScript first, since the call blocks while its dialog is open, and then compares
// what dlg and sys() hold afterwards.
class TestCdlgPrintFontCups : public QObject, CupsDialogsFixture {
    Q_OBJECT

    void expectNoLeak()
    {
        // A failing QCOMPARE returns from this helper only. The failure is recorded, but the
        // calling test runs on, so nothing after a call may depend on the counts being zero.
        QCOMPARE(sys().memory().liveCount(), 0);
        QCOMPARE(sys().contexts().liveContexts(), 0);
    }

private slots:
    void initTestCase()
    {
        // The application object has already taken its locale from the environment. Setting it
        // here makes the run independent of the machine's language settings.
        std::setlocale(LC_ALL, "C.UTF-8");
        // Without a running server there are no queues to compare, so the function ends before the
        // list check.
        if (!startServer({kDefaultQueue, kPdfQueue}, "120"))
            return;
        QCOMPARE(QPrinterInfo::availablePrinterNames(), (QStringList {kDefaultQueue, kPdfQueue}));
    }

    // Qt Test calls this even when initTestCase failed or skipped, so stopServer has to cope with
    // a server that never started.
    void cleanupTestCase() { stopServer(); }

    // Runs before each test function and each data row, so a printer, orientation or flag set by
    // one test does not reach the next. The tests count on starting at SpareQueue, portrait, one
    // copy.
    void init() { makeDialogs(); }

    void currentPrinter()
    {
        QCOMPARE(sys().installedPrinters(), (QStringList {kDefaultQueue, kPdfQueue}));
        QCOMPARE(sys().printerDeviceName(), kDefaultQueue);  // the system's default
        QCOMPARE(sys().printerPort(), QStringLiteral("cups-pdf:/"));
        QVERIFY(sys().printerDriverName().contains(QStringLiteral("PDF")));
        QCOMPARE(sys().printerOrientation(), PrinterOrientation::Portrait);
        QCOMPARE(sys().printerDuplex(), PrinterDuplex::Simplex);
        // A PDF queue prints one side only; copies below 1 are no setting.
        QVERIFY_THROWS_EXCEPTION(SysError, sys().setPrinterDuplex(PrinterDuplex::LongEdge));
        QVERIFY_THROWS_EXCEPTION(SysError, sys().setPrinterCopies(0));
        sys().setCurrentPrinter(1);
        QCOMPARE(sys().printerDeviceName(), kPdfQueue);
    }

    void confirmedOnThePdfQueue()
    {
        dlg->sethOwner(0);
        dlg->setflags(0x100);  // a printer context back from the dialog, released by the call
        QString shown;
        // The arguments after the queue are the copies, landscape, whether to confirm, and where
        // to store the queue first shown. Here that is 3 copies, landscape, confirmed, which the
        // checks below find again in sys().
        ModalScript steps({choosePrinter(kPdfQueue, 3, true, true, &shown)});

        dlg->ShowPrinter();

        QVERIFY(steps.finished());
        QVERIFY(!steps.timedOut());
        QCOMPARE(shown, kDefaultQueue);  // the dialog starts at the current printer
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 1);
        QCOMPARE(sys().printerDeviceName(), kPdfQueue);
        QCOMPARE(sys().printers().copies(), qint16(3));
        QCOMPARE(sys().printerOrientation(), PrinterOrientation::Landscape);
        QCOMPARE(sys().printerDuplex(), PrinterDuplex::Simplex);
        QCOMPARE(dlg->hOwner(), 0);
        expectNoLeak();

        // The next dialog starts from the new current printer and its settings.
        ModalScript again({choosePrinter(kPdfQueue, 1, false, false, &shown)});
        // This script cancels, and CancelError is not set, so ShowPrinter has to return without
        // throwing. The queue the dialog opened with is what counts here.
        dlg->ShowPrinter();
        QVERIFY(again.finished());
        QCOMPARE(shown, kPdfQueue);
    }

    void defaultPrinterWithoutDialog()
    {
        // Moves printer and orientation away from their defaults first. Otherwise the SpareQueue
        // and Portrait checks at the end would pass even if the call changed nothing.
        sys().setCurrentPrinter(1);
        sys().setPrinterOrientation(PrinterOrientation::Landscape);
        dlg->setflags(0x400);  // return the default printer
        // An empty script answers no dialog; it is here for its seen list, which must stay empty.
        ModalScript steps({});

        dlg->ShowPrinter();

        QVERIFY(steps.seen.isEmpty());
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 1);
        QCOMPARE(sys().printerDeviceName(), kDefaultQueue);
        QCOMPARE(sys().printerOrientation(), PrinterOrientation::Portrait);
        expectNoLeak();
    }

    // The dialog's answer, as the records carry it: new blocks in place of the given ones.
    void answerBlocks()
    {
        MemoryBlocks& memory = sys().memory();
        // Only the queue name is real. The "x" and "y" must be gone from the answer, which is
        // checked for the queue's own driver and port.
        const DevNamesRecord wanted = makeDevNames("x", kPdfQueue.toUtf8(), "y", ' ');
        PrintDlgRecord record;
        record.lStructSize = 66;
        // The mode block stays all zero, so the queue to start with can come from the names block
        // alone.
        record.hDevMode = memory.alloc(MemoryFlag::Movable | MemoryFlag::ZeroInit, kDevModeSize);
        record.hDevNames = memory.alloc(MemoryFlag::Movable | MemoryFlag::ZeroInit, kDevNamesSize);
        std::memcpy(memory.lock(record.hDevNames), &wanted, kDevNamesSize);
        memory.unlock(record.hDevNames);
        // printDlg puts new handles into the record, so the given ones are kept to check
        // afterwards that they were released.
        const qint32 givenMode = record.hDevMode;
        const qint32 givenNames = record.hDevNames;
        record.Flags = PrintDlgFlag::ReturnDC;
        QString shown;
        ModalScript steps({choosePrinter(kPdfQueue, 2, false, true, &shown)});

        QCOMPARE(sys().printDlg(record), 1);

        QVERIFY(steps.finished());
        QCOMPARE(shown, kPdfQueue);  // named by the given device names, not the default
        // Ownership changes hands here: printDlg has freed the two given blocks, and the caller
        // must free the two new ones and delete the device context, as the end of this test does.
        QVERIFY(!memory.isLive(givenMode) && !memory.isLive(givenNames));
        QCOMPARE(memory.sizeOf(record.hDevMode), qint32(kDevModeSize));
        QCOMPARE(memory.sizeOf(record.hDevNames), qint32(kDevNamesSize));
        DevModeRecord mode;
        std::memcpy(&mode, memory.lock(record.hDevMode), kDevModeSize);
        memory.unlock(record.hDevMode);
        QCOMPARE(QByteArray(mode.dmDeviceName), kPdfQueue.toUtf8());
        QCOMPARE(mode.dmSize, quint16(122));
        QCOMPARE(mode.dmCopies, qint16(2));
        QCOMPARE(mode.dmOrientation, PrinterOrientation::Portrait);
        // The bit in dmFields marks dmCopies as filled in; the number alone would not tell a
        // reader that it is meant.
        QVERIFY(mode.dmFields & DevModeField::Copies);
        DevNamesRecord names;
        std::memcpy(&names, memory.lock(record.hDevNames), kDevNamesSize);
        memory.unlock(record.hDevNames);
        // The strings follow a header of four 16-bit words, so the first one, the driver name,
        // starts at 4 x 2 = 8.
        QCOMPARE(names.wDriverOffset, quint16(8));
        QCOMPARE(devNamesText(names, names.wDeviceOffset), kPdfQueue.toUtf8());
        QCOMPARE(devNamesText(names, names.wOutputOffset), QByteArray("cups-pdf:/"));
        QCOMPARE(QString::fromUtf8(devNamesText(names, names.wDriverOffset)),
                 QtPrinters::driverOf(kPdfQueue));
        // The copies come back twice, in the mode block and in the record itself, and both must
        // say 2.
        QCOMPARE(record.nCopies, quint16(2));
        QVERIFY(record.hDC != 0);
        QVERIFY(sys().deleteDC(record.hDC));
        QCOMPARE(memory.free(record.hDevMode), 0);
        QCOMPARE(memory.free(record.hDevNames), 0);
        expectNoLeak();
    }

    void dialogOptions_data()
    {
        QTest::addColumn<qint32>("flags");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<bool>("pageRange");
        QTest::addColumn<bool>("toFile");
        QTest::newRow("none") << 0 << true << true << true;
        QTest::newRow("no selection") << 0x4 << false << true << true;
        QTest::newRow("no page numbers") << 0x8 << true << false << true;
        QTest::newRow("print to file disabled") << 0x80000 << true << true << false;
        QTest::newRow("print to file hidden") << 0x100000 << true << true << false;
    }
    void dialogOptions()
    {
        QFETCH(qint32, flags);
        dlg->setflags(flags);
        QAbstractPrintDialog::PrintDialogOptions options;
        // The options are copied while the dialog exists, as it is gone once ShowPrinter returns.
        // The last argument, false, cancels the dialog, since nothing beyond its options is
        // wanted.
        ModalScript steps(
            {onDialog<QPrintDialog>([&](QPrintDialog* d) { options = d->options(); }, false)});
        dlg->ShowPrinter();
        QVERIFY(steps.finished());
        QTEST(bool(options & QAbstractPrintDialog::PrintSelection), "selection");
        QTEST(bool(options & QAbstractPrintDialog::PrintPageRange), "pageRange");
        QTEST(bool(options & QAbstractPrintDialog::PrintToFile), "toFile");
        expectNoLeak();
    }

    void setupForm()
    {
        dlg->setflags(0x40);  // the setup form in place of the print dialog
        ModalScript steps({onDialog<QPageSetupDialog>(
            [](QPageSetupDialog* d) {
                // If no button has this name, the step still confirms the form, and the Landscape
                // check below then fails.
                if (auto* button = d->findChild<QRadioButton*>(QStringLiteral("landscape")))
                    button->click();
            },
            true)});
        dlg->ShowPrinter();
        QVERIFY(steps.finished());
        QCOMPARE(steps.seen, QStringList {QStringLiteral("QPageSetupDialog")});
        QCOMPARE(sys().printerDeviceName(), kDefaultQueue);
        QCOMPARE(sys().printerOrientation(), PrinterOrientation::Landscape);
        expectNoLeak();
    }

    // With 0x800 in flags the print dialog, and the setup form, has a Help button; it shows
    // the dialog's help and leaves the dialog open.
    void helpButton_data()
    {
        QTest::addColumn<qint32>("flags");
        QTest::addColumn<QString>("help");  // empty: no button
        QTest::newRow("print dialog") << qint32(0x800) << HelpButton::printHelp();
        // 0x840 is 0x800 for the Help button together with 0x40 for the setup form.
        QTest::newRow("setup form") << qint32(0x840) << HelpButton::printSetupHelp();
        QTest::newRow("print dialog without help") << qint32(0) << QString();
        QTest::newRow("setup form without help") << qint32(0x40) << QString();
    }
    void helpButton()
    {
        QFETCH(qint32, flags);
        QFETCH(QString, help);
        dlg->setflags(flags);
        std::optional<QString> shown;
        bool stillOpen = false;
        // The step passes over other windows by returning false. For either dialog, visibility is
        // read before reject(), because reject() hides the dialog and ends the loop ShowPrinter
        // waits in.
        ModalScript steps({[&](QWidget* w) {
            if (!qobject_cast<QPrintDialog*>(w) && !qobject_cast<QPageSetupDialog*>(w))
                return false;
            shown = pressHelp(w);
            stillOpen = w->isVisible();
            qobject_cast<QDialog*>(w)->reject();
            return true;
        }});
        dlg->ShowPrinter();
        QVERIFY(steps.finished());
        // With no button there is no text, and value_or turns that into the empty string which the
        // rows without help expect.
        QCOMPARE(shown.value_or(QString()), help);
        if (shown)
            QVERIFY(stillOpen);
        expectNoLeak();
    }

    // The script picks the other queue and 5 copies before it cancels, so a choice that leaked
    // through would show as TallowickPDF or 5 in place of SpareQueue and 1.
    void cancelled()
    {
        dlg->setCancelError(true);
        ModalScript steps({choosePrinter(kPdfQueue, 5, false, false, nullptr)});
        QVERIFY_THROWS_EXCEPTION(SysError, dlg->ShowPrinter());
        QVERIFY(steps.finished());
        QCOMPARE(sys().printerDeviceName(), kDefaultQueue);
        QCOMPARE(sys().printers().copies(), qint16(1));
        expectNoLeak();
    }
};

QTEST_MAIN(TestCdlgPrintFontCups)
#include "test_cdlg_print_font_cups.moc"
