#pragma once

#include "cups_test_server.h"
#include "dialogs/cdlg.h"
#include "modal_script.h"
#include "static_print_dialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPrintDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <memory>
#include <unistd.h>

// The private print server of a test executable and the real dialogs on top of it, for a test
// class that derives from it beside QObject. initTestCase calls startServer, init calls
// makeDialogs, cleanupTestCase calls stopServer; choosePrinter answers the print dialog.
class CupsDialogsFixture {
protected:
    // Starts the server with `queues`, the first one the default, and points the print system
    // of this process at it, before the print system is first asked. Where CUPS or its PDF
    // driver is missing, or the server cannot start without root, init skips every test with
    // the reason; where it cannot start as root, the test case fails. True when it runs.
    bool startServer(const QStringList& queues, const QByteArray& lifetimeSeconds)
    {
        if (!m_server.isValid()) {
            QTest::qFail("no folder for the private CUPS server", __FILE__, __LINE__);
            return false;
        }
        if (!m_server.start(queues, lifetimeSeconds)) {
            const QString& output = m_server.output();
            if (m_server.exitCode() == 3)
                m_skip =
                    QStringLiteral(
                        "no private CUPS server: install cups and printer-driver-cups-pdf (%1)")
                        .arg(output);
            else if (::geteuid() != 0)
                m_skip = QStringLiteral("the private CUPS server did not start without root: %1")
                             .arg(output);
            else
                QTest::qFail(
                    qPrintable(QStringLiteral("the private CUPS server did not start: ") + output),
                    __FILE__, __LINE__);
            return false;
        }
        qputenv("CUPS_SERVER", m_server.output().toLocal8Bit());
        return true;
    }

    // Fresh dialogs and wrapper for one test; the test skips where the server does not run.
    void makeDialogs()
    {
        if (!m_skip.isEmpty()) {
            QTest::qSkip(qPrintable(m_skip), __FILE__, __LINE__);
            return;
        }
        dialogs = std::make_unique<StaticPrintDialogs>();
        dlg = std::make_unique<Cdlg>(dialogs->system());
    }

    void stopServer()
    {
        dlg.reset();
        dialogs.reset();
        if (m_server.isValid())
            m_server.stop();
    }

    QtPrintFontSystem& sys() { return dialogs->printFont; }

    // The print dialog's step: note the queue it starts on (when `shownQueue` is given), choose
    // the queue, the copies and the orientation, then close. A queue it does not list cancels.
    static ModalScript::Step choosePrinter(const QString& queue, int copies, bool landscape,
                                           bool accept, QString* shownQueue)
    {
        return [=](QWidget* w) {
            auto* dialog = qobject_cast<QPrintDialog*>(w);
            if (!dialog)
                return false;
            auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            auto* copiesBox = dialog->findChild<QSpinBox*>(QStringLiteral("copies"));
            auto* properties = dialog->findChild<QAbstractButton*>(QStringLiteral("properties"));
            if (!printers || !copiesBox || !properties || printers->findText(queue) < 0) {
                dialog->reject();
                return true;
            }
            if (shownQueue)
                *shownQueue = printers->currentText();
            printers->setCurrentIndex(printers->findText(queue));
            copiesBox->setValue(copies);
            if (landscape) {
                // Orientation lives in the printer's properties, a dialog of its own.
                ModalScript inner({[](QWidget* top) {
                    if (!top->inherits("QPrintPropertiesDialog"))
                        return false;
                    if (auto* button = top->findChild<QRadioButton*>(QStringLiteral("landscape")))
                        button->click();
                    static_cast<QDialog*>(top)->accept();
                    return true;
                }});
                properties->click();
            }
            if (accept)
                dialog->accept();
            else
                dialog->reject();
            return true;
        };
    }

    std::unique_ptr<StaticPrintDialogs> dialogs;
    std::unique_ptr<Cdlg> dlg;

private:
    CupsTestServer m_server;
    QString m_skip;
};
