// ShowPrinter with queues whose names are longer than the device-mode record's name field,
// on a private CUPS scheduler of this test. Without CUPS and its PDF driver the tests skip.
#include "cdlg_test_access.h"
#include "cups_test_server.h"
#include "desktop/qt_dialogs.h"
#include "dialogs/cdlg.h"
#include "modal_script.h"

#include <QComboBox>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QSpinBox>
#include <QTest>

#include <clocale>
#include <memory>
#include <unistd.h>

namespace {

const QString kDefaultQueue = QStringLiteral("SpareQueue");
// 39 characters: the field keeps 31 of them.
const QString kLongQueue = QStringLiteral("Tallowick_Long_Queue_Name_For_The_Tests");
// Two names whose first 31 characters are the same.
const QString kSharedA = QStringLiteral("Tallowick_Shared_Prefix_Long_Queue_A");
const QString kSharedB = QStringLiteral("Tallowick_Shared_Prefix_Long_Queue_B");

// The print dialog's step: note the queue it starts on, choose a queue and the copies, confirm.
ModalScript::Step choose(const QString& queue, int copies, QString* shownQueue)
{
    return [=](QWidget* w) {
        auto* dialog = qobject_cast<QPrintDialog*>(w);
        if (!dialog)
            return false;
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* copiesBox = dialog->findChild<QSpinBox*>(QStringLiteral("copies"));
        if (!printers || !copiesBox || printers->findText(queue) < 0) {
            dialog->reject();
            return true;
        }
        *shownQueue = printers->currentText();
        printers->setCurrentIndex(printers->findText(queue));
        copiesBox->setValue(copies);
        dialog->accept();
        return true;
    };
}

}  // namespace

class TestCdlgPrinterLongNamesCups : public QObject {
    Q_OBJECT

    CupsTestServer m_server;
    QString m_skip;
    std::unique_ptr<QtDialogs> dialogs;
    std::unique_ptr<Cdlg> dlg;

    QtPrintFontSystem& sys() { return dialogs->printFont; }

private slots:
    void initTestCase()
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        QVERIFY(m_server.isValid());
        if (!m_server.start({kDefaultQueue, kLongQueue, kSharedA, kSharedB}, "120")) {
            if (m_server.exitCode() == 3)
                m_skip = QStringLiteral("no private CUPS server: install cups and "
                                        "printer-driver-cups-pdf (%1)")
                             .arg(m_server.output());
            else if (::geteuid() != 0)
                m_skip = QStringLiteral("the private CUPS server did not start without root: %1")
                             .arg(m_server.output());
            else
                QFAIL(qPrintable(QStringLiteral("the private CUPS server did not start: ") +
                                 m_server.output()));
            return;
        }
        qputenv("CUPS_SERVER", m_server.output().toLocal8Bit());
        QVERIFY(QPrinterInfo::availablePrinterNames().contains(kLongQueue));
    }

    void cleanupTestCase()
    {
        dlg.reset();
        dialogs.reset();
        m_server.stop();
    }

    void init()
    {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        dialogs = std::make_unique<QtDialogs>();
        dlg = std::make_unique<Cdlg>(dialogs->system());
    }

    void longNamedQueueBecomesCurrent()
    {
        QString shown;
        ModalScript steps({choose(kLongQueue, 3, &shown)});
        dlg->ShowPrinter();
        QVERIFY(steps.finished());
        QCOMPARE(shown, kDefaultQueue);
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 1);
        QCOMPARE(sys().printerDeviceName(), kLongQueue);
        QCOMPARE(sys().printers().copies(), qint16(3));

        // Confirmed on it again: it stays current and takes the new copies.
        ModalScript again({choose(kLongQueue, 2, &shown)});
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
        ModalScript steps({choose(kSharedA, 4, &shown)});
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
