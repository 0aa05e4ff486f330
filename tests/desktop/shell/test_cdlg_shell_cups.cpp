// The property sheet of a real printer: a private CUPS scheduler with one PDF queue, started
// for this test alone. Without CUPS and its PDF driver the test skips.
#include "cups_dialogs_fixture.h"
#include "desktop/window_handles.h"
#include "modal_script.h"

#include <QLabel>
#include <QPrinterInfo>
#include <QTabWidget>
#include <QTest>

namespace {

const QString kQueue = QStringLiteral("TallowickSheet");

}  // namespace

class TestCdlgShellCups : public QObject, CupsDialogsFixture {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!startServer({kQueue}, "60"))
            return;
        QCOMPARE(QPrinterInfo::availablePrinterNames(), QStringList {kQueue});
    }

    void cleanupTestCase() { stopServer(); }

    void init() { makeDialogs(); }

    void printerSheet()
    {
        QWidget owner;
        owner.show();
        dlg->sethOwner(WindowHandles::handleFor(&owner));
        dlg->setflags(0x100);
        QString page, name, model, isDefault;
        QWidget* parent = nullptr;
        Answer answer(QStringLiteral("propertySheet"), [&](QWidget* w) {
            parent = w->parentWidget();
            auto* pages = w->findChild<QTabWidget*>(QStringLiteral("pages"));
            page = pages->tabText(pages->currentIndex());
            name = w->findChild<QLabel*>(QStringLiteral("name"))->text();
            model = w->findChild<QLabel*>(QStringLiteral("model"))->text();
            isDefault = w->findChild<QLabel*>(QStringLiteral("default"))->text();
            qobject_cast<QDialog*>(w)->reject();
        });
        dlg->ShowObjectProp(kQueue, QStringLiteral("Общие"));
        QVERIFY(answer.answered());
        QCOMPARE(parent, &owner);
        QCOMPARE(page, QStringLiteral("Общие"));
        QCOMPARE(name, kQueue);
        QVERIFY2(model.contains(QStringLiteral("CUPS-PDF")), qPrintable(model));
        QCOMPARE(isDefault, QStringLiteral("да"));

        // The same name as a path (kind 2) is no file here.
        dlg->setflags(0x200);
        Answer missing(QStringLiteral("objectNotFound"),
                       [](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
        dlg->ShowObjectProp(kQueue, QStringLiteral("Общие"));
        QVERIFY(missing.answered());
    }
};

QTEST_MAIN(TestCdlgShellCups)
#include "test_cdlg_shell_cups.moc"
