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
// 110 characters: more than the device-names block holds (97 bytes beside the other NULs).
const QString kVeryLongQueue =
    QStringLiteral("Tallowick_Very_Long_Queue_") + QString(84, QLatin1Char('q'));
// Two names whose first 31 characters are the same.
const QString kSharedA = QStringLiteral("Tallowick_Shared_Prefix_Long_Queue_A");
const QString kSharedB = QStringLiteral("Tallowick_Shared_Prefix_Long_Queue_B");
// A queue whose whole name is what the field keeps of another's.
const QString kCutQueue = kLongQueue.left(31);
// Two names of 111 characters that differ in the last one: neither block holds them whole.
const QString kTwinA = QStringLiteral("Tallowick_Twin_") + QString(95, QLatin1Char('t')) + u'A';
const QString kTwinB = QStringLiteral("Tallowick_Twin_") + QString(95, QLatin1Char('t')) + u'B';

}  // namespace

class TestCdlgPrinterLongNamesCups : public QObject, CupsDialogsFixture {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        QCOMPARE(kVeryLongQueue.size(), 110);
        QCOMPARE(kTwinA.size(), 111);
        if (!startServer({kDefaultQueue, kLongQueue, kSharedA, kSharedB, kVeryLongQueue, kCutQueue,
                          kTwinA, kTwinB},
                         "120"))
            return;
        QVERIFY(QPrinterInfo::availablePrinterNames().contains(kLongQueue));
        QVERIFY(QPrinterInfo::availablePrinterNames().contains(kVeryLongQueue));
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

    // A current queue whose name the device-names block cannot hold: the dialog opens on it,
    // not on the default queue, and confirming keeps it with the dialog's settings.
    void queueLongerThanTheBlockStaysCurrent()
    {
        QString shown;
        ModalScript first({choosePrinter(kVeryLongQueue, 2, false, true, &shown)});
        dlg->ShowPrinter();
        QVERIFY(first.finished());
        QCOMPARE(sys().printerDeviceName(), kVeryLongQueue);

        ModalScript again({choosePrinter(kVeryLongQueue, 5, true, true, &shown)});
        dlg->ShowPrinter();
        QVERIFY(again.finished());
        QCOMPARE(shown, kVeryLongQueue);
        QCOMPARE(sys().printerDeviceName(), kVeryLongQueue);
        QCOMPARE(sys().printers().copies(), qint16(5));
        QCOMPARE(sys().printerOrientation(), PrinterOrientation::Landscape);
        QCOMPARE(sys().memory().liveCount(), 0);
    }

    // The cut name stands for two queues: the full name the device-names block holds decides,
    // so either one becomes current and takes the dialog's copies and orientation, from the
    // default queue or from the other one; also where one of them is the cut name itself, and
    // where the names are too long for the device-names record.
    void queuesCutAlikeEachBecomeCurrent_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("A from the default") << kDefaultQueue << kSharedA;
        QTest::newRow("B from the default") << kDefaultQueue << kSharedB;
        QTest::newRow("B from A") << kSharedA << kSharedB;
        QTest::newRow("A from B") << kSharedB << kSharedA;
        QTest::newRow("A again") << kSharedA << kSharedA;
        // The chosen queue's name cut to the field is another queue's whole name.
        QTest::newRow("long over the cut one") << kDefaultQueue << kLongQueue;
        QTest::newRow("the cut one itself") << kDefaultQueue << kCutQueue;
        QTest::newRow("long from the cut one") << kCutQueue << kLongQueue;
        QTest::newRow("cut one from the long") << kLongQueue << kCutQueue;
        // Names longer than the device-names record that differ only in their last character.
        QTest::newRow("111 characters, A from the default") << kDefaultQueue << kTwinA;
        QTest::newRow("111 characters, B from A") << kTwinA << kTwinB;
        QTest::newRow("111 characters, A from B") << kTwinB << kTwinA;
    }
    void queuesCutAlikeEachBecomeCurrent()
    {
        QFETCH(QString, start);
        QFETCH(QString, chosen);
        if (start != kDefaultQueue) {
            ModalScript before({choosePrinter(start, 1, false, true, nullptr)});
            dlg->ShowPrinter();
            QVERIFY(before.finished());
            QCOMPARE(sys().printerDeviceName(), start);
        }
        QString shown;
        ModalScript steps({choosePrinter(chosen, 4, true, true, &shown)});
        dlg->ShowPrinter();
        QVERIFY(steps.finished());
        QCOMPARE(shown, start);
        QCOMPARE(sys().printerDeviceName(), chosen);
        QCOMPARE(sys().printers().copies(), qint16(4));
        QCOMPARE(sys().printerOrientation(), PrinterOrientation::Landscape);
        QCOMPARE(sys().memory().liveCount(), 0);
    }
};

QTEST_MAIN(TestCdlgPrinterLongNamesCups)
#include "test_cdlg_printer_long_names_cups.moc"
