// ShowPrinter with queues whose names are longer than the device-mode record's name field,
// on a private CUPS scheduler of this test. Without CUPS and its PDF driver the tests skip.
#include "cdlg_test_access.h"
#include "cups_dialogs_fixture.h"
#include "modal_script.h"

#include <QPrinterInfo>
#include <QTest>

#include <clocale>

namespace {

const QString kDefaultQueue = QStringLiteral("SpareQueue");
// 39 characters: the field keeps 31 of them.
const QString kLongQueue = QStringLiteral("Tallowick_Long_Queue_Name_For_The_Tests");
// Two names whose first 31 characters are the same.
const QString kSharedA = QStringLiteral("Tallowick_Shared_Prefix_Long_Queue_A");
const QString kSharedB = QStringLiteral("Tallowick_Shared_Prefix_Long_Queue_B");

}  // namespace

class TestCdlgPrinterLongNamesCups : public QObject, CupsDialogsFixture {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        if (!startServer({kDefaultQueue, kLongQueue, kSharedA, kSharedB}, "120"))
            return;
        QVERIFY(QPrinterInfo::availablePrinterNames().contains(kLongQueue));
    }

    void cleanupTestCase() { stopServer(); }

    void init() { makeDialogs(); }

    void longNamedQueueBecomesCurrent()
    {
        QString shown;
        ModalScript steps({choosePrinter(kLongQueue, 3, false, true, &shown)});
        dlg->ShowPrinter();
        QVERIFY(steps.finished());
        QCOMPARE(shown, kDefaultQueue);
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 1);
        QCOMPARE(sys().printerDeviceName(), kLongQueue);
        QCOMPARE(sys().printers().copies(), qint16(3));

        // Confirmed on it again: it stays current and takes the new copies.
        ModalScript again({choosePrinter(kLongQueue, 2, false, true, &shown)});
        dlg->ShowPrinter();
        QVERIFY(again.finished());
        QCOMPARE(shown, kLongQueue);
        QCOMPARE(sys().printerDeviceName(), kLongQueue);
        QCOMPARE(sys().printers().copies(), qint16(2));
        QCOMPARE(sys().memory().liveCount(), 0);
    }

    // The cut name stands for two queues: neither is taken, and the settings go to the printer
    // that stays current.
    void queuesCutAlikeLeaveTheCurrentPrinter()
    {
        QString shown;
        ModalScript steps({choosePrinter(kSharedA, 4, false, true, &shown)});
        dlg->ShowPrinter();
        QVERIFY(steps.finished());
        QCOMPARE(shown, kDefaultQueue);
        QCOMPARE(sys().printerDeviceName(), kDefaultQueue);
        QCOMPARE(sys().printers().copies(), qint16(4));
        QCOMPARE(sys().memory().liveCount(), 0);
    }
};

QTEST_MAIN(TestCdlgPrinterLongNamesCups)
#include "test_cdlg_printer_long_names_cups.moc"
