// ShowFont and ShowPrinter on the real system: QFontDialog, the font matching of this
// system, memory blocks, and the print system with no printer to reach.
#include "cdlg_test_access.h"
#include "desktop/window_handles.h"
#include "dialogs/cdlg.h"
#include "modal_script.h"
#include "platform/sys_error.h"
#include "static_print_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QMap>
#include <QMessageBox>
#include <QPrintDialog>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <clocale>
#include <cstring>
#include <memory>

namespace {

// A message box as it was shown, closed with its OK button.
struct SeenBox {
    // The defaults match no expected answer: a SeenBox that was never filled has an empty title,
    // no icon and no buttons, so comparing it with a real warning fails.
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The number of buttons, not their kinds; 1 means the user had nothing to choose.
    int buttons = 0;
};

// Builds a step that answers false for a widget that is not a message box, and true once it has
// recorded the box and accepted it. The step keeps a reference to seen, so the SeenBox must
// outlive the script that holds the step.
ModalScript::Step onMessageBox(SeenBox& seen)
{
    return [&seen](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return false;
        seen = {box->windowTitle(), box->text(), box->icon(), int(box->buttons().size())};
        box->accept();
        return true;
    };
}

}  // namespace

// Drives Cdlg through real dialogs. A test sets properties, builds a ModalScript, then calls
// ShowFont or ShowPrinter; the script works the dialog while that call is running, so it has to
// exist beforehand. Afterwards the test reads the properties back and counts what is left
// allocated. Some tests go past Cdlg and call the print and font system directly through sys().
class TestCdlgPrintFontQt : public QObject {
    Q_OBJECT

    std::unique_ptr<StaticPrintDialogs> dialogs;
    // Works on dialogs->system(), so it is declared after dialogs: members are destroyed in
    // reverse order, and the Cdlg goes first when the fixture ends.
    std::unique_ptr<Cdlg> dlg;

    QtPrintFontSystem& sys() { return dialogs->printFont; }

    // Checks that memory blocks, device contexts and fonts have all been given back. A failing
    // QCOMPARE returns only from this helper: the test is marked as failed, but its remaining
    // lines would still run. The tests that use it call it as their last step.
    void expectNoLeak()
    {
        QCOMPARE(sys().memory().liveCount(), 0);
        QCOMPARE(sys().contexts().liveContexts(), 0);
        QCOMPARE(sys().contexts().liveFonts(), 0);
    }

private slots:
    // Runs once, after main() has built the QApplication, which on Unix takes the locale from the
    // environment. This call then asks for a UTF-8 locale that does not depend on the machine's
    // settings.
    void initTestCase() { std::setlocale(LC_ALL, "C.UTF-8"); }

    // Runs before each test function and each data row, so no property set by one row reaches the
    // next. Tests that compare allocatedCount() with a fixed number also rely on this fresh start.
    void init()
    {
        dialogs = std::make_unique<StaticPrintDialogs>();
        dlg = std::make_unique<Cdlg>(dialogs->system());
    }

    void fontDialogStartsFromTheRecords()
    {
        dlg->setFontName(QStringLiteral("Liberation Sans"));
        dlg->setFontSize(14);
        dlg->setUnderline(true);
        dlg->setBold(true);
        // A colour missing from the dialog's list, as the rows of fontColourRoundTrip show, so it
        // has to survive without a matching entry.
        dlg->setRGBResult(0x00123456);
        QWidget owner;
        // The owner is passed as a handle, and ShowFont has to turn it back into the widget; the
        // dialog's parent is compared with &owner below.
        dlg->sethOwner(WindowHandles::handleFor(&owner));
        QFont shown;
        QWidget* parent = nullptr;
        // The lambda runs while the dialog is open, and the last argument ends it: true confirms,
        // false cancels. The lambda only copies values out, because a QCOMPARE inside it would
        // return from the lambda and not from the test.
        ModalScript steps({onDialog<QFontDialog>(
            [&](QFontDialog* d) {
                shown = d->currentFont();
                parent = d->parentWidget();
            },
            true)});

        dlg->ShowFont();

        // Checked first: had the step not run, shown and parent would still hold their initial
        // values and the comparisons below would mislead.
        QVERIFY(steps.finished());
        QCOMPARE(parent, &owner);
        QCOMPARE(shown.family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(shown.pointSizeF(), 14.0);
        QVERIFY(shown.underline());
        QVERIFY(shown.bold());
        QVERIFY(!shown.italic());
        // Confirmed unchanged: the same answers come back, the colour carried through.
        QCOMPARE(dlg->FontSize(), 14);
        QVERIFY(dlg->Bold());
        QVERIFY(dlg->Underline());
        QVERIFY(!dlg->StrikeThru());
        QCOMPARE(dlg->RGBResult(), 0x00123456);
        QCOMPARE(dlg->FontName(), QStringLiteral("Liberation Sans"));
        expectNoLeak();
    }

    // Confirmed without a change, the dialog gives back the record's own style and its face
    // name, for every face of this machine that has that style: faces whose regular style is
    // "Book" or is listed after the oblique and bold ones, families several foundries list.
    void fontDialogKeepsTheRecordsStyle_data()
    {
        QTest::addColumn<QString>("face");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        // The toolkit names a family several foundries make "Face [foundry]".
        static const QRegularExpression foundry(QStringLiteral(" \\[[^]]*\\]$"));
        // A set for each face merges styles that a record cannot tell apart: "Book" and "Regular"
        // are both (false, false) and give one row. Names that differ only in their foundry suffix
        // fall under the same face too.
        QMap<QString, QSet<std::pair<bool, bool>>> offered;  // face: (bold, italic)
        for (const QString& family : QFontDatabase::families()) {
            const QString face = QString(family).remove(foundry);
            for (const QString& style : QFontDatabase::styles(family)) {
                const QFont font = QFontDatabase::font(family, style, 12);
                // DemiBold and heavier count as bold, so Medium does not. Oblique counts as
                // italic, since anything other than StyleNormal does.
                offered[face].insert({QFontDatabase::weight(family, style) >= QFont::DemiBold,
                                      font.style() != QFont::StyleNormal});
            }
        }
        // fontconfig's generic names stand for another face.
        for (const char* alias : {"Sans Serif", "Serif", "Monospace"})
            offered.remove(QLatin1String(alias));
        // Other tests ask for this family by name, so a machine without it fails here with a clear
        // cause.
        QVERIFY(offered.contains(QStringLiteral("Liberation Sans")));
        for (auto it = offered.cbegin(); it != offered.cend(); ++it) {
            for (const auto& [bold, italic] : it.value())
                QTest::addRow("%s%s%s", qPrintable(it.key()), bold ? " bold" : "",
                              italic ? " italic" : "")
                    << it.key() << bold << italic;
        }
    }
    void fontDialogKeepsTheRecordsStyle()
    {
        QFETCH(QString, face);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        dlg->setFontName(face);
        dlg->setFontSize(12);
        dlg->setBold(bold);
        dlg->setItalic(italic);
        // Used only in the failure message, to name the style the dialog had picked.
        QString shown;
        ModalScript steps({onDialog<QFontDialog>(
            [&](QFontDialog* d) {
                shown = d->currentFont().family() + u' ' + d->currentFont().styleName();
            },
            true)});
        dlg->ShowFont();
        QVERIFY(steps.finished());
        QVERIFY2(dlg->Bold() == bold && dlg->Italic() == italic, qPrintable(shown));
        QCOMPARE(dlg->FontName(), face);
        QCOMPARE(dlg->FontSize(), 12);
        expectNoLeak();
    }

    void fontDialogChoice()
    {
        dlg->setFontName(QStringLiteral("Liberation Sans"));
        dlg->setFontSize(10);
        ModalScript steps({onDialog<QFontDialog>(
            [](QFontDialog* d) {
                QFont f(QStringLiteral("Liberation Mono"));
                f.setPointSize(18);
                f.setItalic(true);
                f.setStrikeOut(true);
                // States the weight outright, so that Bold() must come back false after the
                // choice.
                f.setWeight(QFont::Normal);
                d->setCurrentFont(f);
            },
            true)});

        dlg->ShowFont();

        QVERIFY(steps.finished());
        QCOMPARE(dlg->FontSize(), 18);
        QVERIFY(dlg->Italic());
        QVERIFY(dlg->StrikeThru());
        QVERIFY(!dlg->Underline());
        QVERIFY(!dlg->Bold());
        QCOMPARE(dlg->FontName(), QStringLiteral("Liberation Mono"));
        // ShowFont leaves the length of the face name as its last result, 15 for "Liberation
        // Mono". It is the same count that getTextFace() returns in faceOfAContextFont.
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), int(QStringLiteral("Liberation Mono").size()));
        expectNoLeak();
    }

    // The effects offer the text colour: it starts as RGBResult and comes back as chosen.
    void fontColourRoundTrip_data()
    {
        QTest::addColumn<qint32>("given");
        QTest::addColumn<qint32>("choose");  // -1: left as shown
        QTest::addColumn<QString>("shown");  // the entry shown at the start
        QTest::addColumn<qint32>("result");
        // Red sits in the low byte: 0x0000FF is shown as "Красный", and the 0xFF0000 chosen here
        // is blue.
        QTest::newRow("another colour chosen") << 0x0000FF << 0xFF0000 << "Красный" << 0xFF0000;
        QTest::newRow("a colour of the list kept") << 0x008000 << -1 << "Зелёный" << 0x008000;
        // A colour outside the list is shown under the entry "Другой" (other), and leaving that
        // entry selected must return the exact value given.
        QTest::newRow("a colour of its own kept") << 0x00123456 << -1 << "Другой" << 0x00123456;
        QTest::newRow("a colour of its own replaced") << 0x00123456 << 0x000000 << "Другой" << 0;
        // 88888888 is 0x054C5638, which has a bit set above the 24 colour bits. It must return
        // whole, so the kept value may not be cut down to a plain colour.
        QTest::newRow("a value beyond the colour kept") << 88888888 << -1 << "Другой" << 88888888;
    }
    void fontColourRoundTrip()
    {
        QFETCH(qint32, given);
        QFETCH(qint32, choose);
        dlg->setFontName(QStringLiteral("Liberation Sans"));
        dlg->setFontSize(12);
        dlg->setRGBResult(given);
        QString shown;
        bool amongEffects = false;
        bool visible = false;
        ModalScript steps({onDialog<QFontDialog>(
            [&](QFontDialog* d) {
                auto* list = d->findChild<QComboBox*>(QStringLiteral("fontColour"));
                const auto boxes = d->findChildren<QCheckBox*>();
                // Leaving early keeps shown empty and both flags false, so a missing list fails
                // the checks after ShowFont instead of crashing on a null pointer.
                if (!list || boxes.isEmpty())
                    return;
                shown = list->currentText();
                // Sharing a parent with the first check box shows that the list sits in the
                // effects group and not elsewhere in the dialog.
                amongEffects = list->parentWidget() == boxes.first()->parentWidget();
                visible = list->isVisible();
                // Entries are found by the colour stored as their data, not by their text. Rows
                // with -1 skip this and confirm the dialog as it opened.
                if (choose >= 0)
                    list->setCurrentIndex(list->findData(choose));
            },
            true)});

        dlg->ShowFont();

        QVERIFY(steps.finished());
        QTEST(shown, "shown");
        QVERIFY(amongEffects);
        QVERIFY(visible);
        QTEST(dlg->RGBResult(), "result");
        QCOMPARE(dlg->FontName(), QStringLiteral("Liberation Sans"));
        expectNoLeak();
    }

    // Calls chooseFont() directly with a record whose only flag is ScreenFonts. Without the
    // effects flag the colour list must be absent and rgbColors must keep its value even though
    // the dialog is confirmed.
    void noColourWithoutEffects()
    {
        LogFontRecord font;
        ChooseFontRecord record;
        record.lStructSize = 60;
        record.lpLogFont = &font;
        record.Flags = ChooseFontFlag::ScreenFonts;
        record.rgbColors = 0x0000FF;
        // Starts as true so that a step that never ran cannot pass for a missing list.
        bool offered = true;
        ModalScript steps({onDialog<QFontDialog>(
            [&](QFontDialog* d) {
                offered = d->findChild<QComboBox*>(QStringLiteral("fontColour")) != nullptr;
            },
            true)});
        QCOMPARE(sys().chooseFont(record), 1);
        QVERIFY(steps.finished());
        QVERIFY(!offered);
        QCOMPARE(record.rgbColors, 0x0000FF);
    }

    void faceNameOfASubstitutedFont()
    {
        // QFont keeps the name it was asked for, while QFontInfo reports the family actually
        // matched. If the two agree there is no substitution to test.
        const QString real = QFontInfo(QFont(QStringLiteral("Times New Roman"))).family();
        if (real == QStringLiteral("Times New Roman"))
            QSKIP("this system has the face itself; nothing is substituted");
        dlg->setFontName(QStringLiteral("Times New Roman"));
        dlg->setFontSize(12);
        QString asked;
        ModalScript steps({onDialog<QFontDialog>(
            [&](QFontDialog* d) { asked = d->currentFont().family(); }, true)});

        dlg->ShowFont();

        QVERIFY(steps.finished());
        // The dialog shows, and the answer names, the family the system really uses, as
        // fontconfig gives it.
        QCOMPARE(asked, real);
        QCOMPARE(dlg->FontName(), real);
        // Comparing with real accepts whatever substitute the system picks; where Liberation Serif
        // is installed, this also requires that it is the one chosen.
        if (QFontDatabase::families().contains(QStringLiteral("Liberation Serif")))
            QCOMPARE(dlg->FontName(), QStringLiteral("Liberation Serif"));
        expectNoLeak();
    }

    void fontDialogCancelled_data()
    {
        QTest::addColumn<bool>("cancelError");
        QTest::newRow("CancelError False") << false;
        QTest::newRow("CancelError True") << true;
    }
    void fontDialogCancelled()
    {
        QFETCH(bool, cancelError);
        dlg->setCancelError(cancelError);
        dlg->setFontName(QStringLiteral("Liberation Sans"));
        dlg->setFontSize(11);
        // The font is changed before cancelling so that there is something to discard: the size
        // must still be 11 afterwards, not 30. Only with CancelError set does the cancel surface
        // as a SysError.
        ModalScript steps({onDialog<QFontDialog>(
            [](QFontDialog* d) {
                QFont f(QStringLiteral("Liberation Mono"));
                f.setPointSize(30);
                d->setCurrentFont(f);
            },
            false)});
        bool raised = false;
        try {
            dlg->ShowFont();
        } catch (const SysError& e) {
            raised = e.number() == ErrorNumber::CancelError;
        }
        QVERIFY(steps.finished());
        QCOMPARE(raised, cancelError);
        QCOMPARE(dlg->FontName(), QStringLiteral("Liberation Sans"));
        QCOMPARE(dlg->FontSize(), 11);
        expectNoLeak();
    }

    void faceOfAContextFont_data()
    {
        QTest::addColumn<QByteArray>("asked");
        QTest::addColumn<qint32>("height");
        // The exact pixel size expected, or -1 where the test can only say that it lies below the
        // height.
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QByteArray>("face");
        QTest::newRow("character height")
            << QByteArray("Liberation Sans") << -20 << 20 << QByteArray("Liberation Sans");
        // A negative height gives the character height itself, so -20 makes 20 pixels. A positive
        // one is the whole cell including its leading, so 20 must give a character of fewer than
        // 20 pixels.
        QTest::newRow("cell height: a smaller character")
            << QByteArray("Liberation Sans") << 20 << -1 << QByteArray("Liberation Sans");
        QTest::newRow("substituted face")
            << QByteArray("Times New Roman") << -16 << 16
            << QFontInfo(QFont(QStringLiteral("Times New Roman"))).family().toUtf8();
    }
    void faceOfAContextFont()
    {
        QFETCH(QByteArray, asked);
        QFETCH(qint32, height);
        QFETCH(int, pixels);
        QFETCH(QByteArray, face);
        if (QTest::currentDataTag() == QByteArray("substituted face") && face == asked)
            QSKIP("this system has the face itself; nothing is substituted");
        LogFontRecord record;
        std::memcpy(record.lfFaceName.data(), asked.constData(), std::size_t(asked.size()));
        record.lfHeight = height;
        const qint32 dc = sys().getDC(0);
        const qint32 font = sys().createFontIndirect(record);
        QVERIFY(dc != 0 && font != 0);
        // A new context starts with the stock font. Its handle is kept because the made font
        // cannot be deleted until something else is selected in its place.
        const qint32 previous = sys().selectObject(dc, font);
        QCOMPARE(previous, sys().contexts().stockFont());
        QVERIFY(!sys().deleteObject(font));  // still selected
        char buffer[80];
        // With the buffer full of 'x', a missing NUL would show up as extra letters in the
        // comparisons below.
        std::memset(buffer, 'x', sizeof buffer);
        QCOMPARE(sys().getTextFace(dc, 79, buffer), int(face.size()));
        QCOMPARE(QByteArray(buffer), face);
        QCOMPARE(sys().getTextFace(dc, 4, buffer), 3);  // room for 3 and the NUL
        QCOMPARE(QByteArray(buffer), face.left(3));
        const QFont made = QtDeviceContexts::fontFromRecord(record);
        if (pixels > 0)
            QCOMPARE(made.pixelSize(), pixels);
        else
            QVERIFY(made.pixelSize() < height);
        // The order matters: selecting the previous font returns the made one and frees it for
        // deletion, and only then is the context released. A second release of the same context
        // must fail.
        QCOMPARE(sys().selectObject(dc, previous), font);
        QVERIFY(sys().deleteObject(font));
        QVERIFY(sys().releaseDC(0, dc));
        QVERIFY(!sys().releaseDC(0, dc));
        QCOMPARE(sys().getDC(0x7FFFFF00), 0);  // no such window
        expectNoLeak();
    }

    // Follows two blocks through allocation, locking and release. Locks are counted, so
    // globalUnlock() answers true only while another lock remains. globalFree() answers 0 on
    // success and gives the handle back when it fails.
    void memoryBlocks()
    {
        MemoryBlocks& memory = sys().memory();
        const qint32 zeroed = sys().globalAlloc(MemoryFlag::Movable | MemoryFlag::ZeroInit, 122);
        const qint32 raw = sys().globalAlloc(MemoryFlag::Movable, 16);
        QVERIFY(zeroed != 0 && raw != 0 && zeroed != raw);
        QCOMPARE(memory.liveCount(), 2);
        auto* bytes = static_cast<char*>(sys().globalLock(zeroed));
        QVERIFY(bytes);
        QCOMPARE(QByteArray(bytes, 122), QByteArray(122, '\0'));
        QVERIFY(sys().globalLock(zeroed));
        QCOMPARE(memory.lockCount(zeroed), 2);
        QVERIFY(sys().globalUnlock(zeroed));  // still locked once
        QVERIFY(!sys().globalUnlock(zeroed));  // now unlocked
        QVERIFY(!sys().globalUnlock(zeroed));  // was not locked
        auto* noise = static_cast<char*>(sys().globalLock(raw));
        // Without ZeroInit the contents must not be all zero, so code that forgets the flag cannot
        // pass by luck.
        QVERIFY(QByteArray(noise, 16) != QByteArray(16, '\0'));
        sys().globalUnlock(raw);
        QCOMPARE(sys().globalFree(zeroed), 0);
        QCOMPARE(sys().globalFree(zeroed), zeroed);  // already released
        QCOMPARE(sys().globalLock(zeroed), nullptr);
        QCOMPARE(sys().globalFree(raw), 0);
        // One byte over the limit is refused with 0, and the refusal counts neither as live nor as
        // allocated.
        QCOMPARE(sys().globalAlloc(MemoryFlag::ZeroInit, MemoryBlocks::kMaxBlockSize + 1), 0);
        QCOMPARE(memory.liveCount(), 0);
        // Counts every successful allocation, including blocks freed since: 2 here while
        // liveCount() is 0.
        QCOMPARE(memory.allocatedCount(), 2);
    }

    // No print system to reach (the tests point it at a socket that does not exist).
    void noPrinter()
    {
        QVERIFY(sys().installedPrinters().isEmpty());
        // Even with CancelError set, a missing printer must be reported in a message box and not
        // thrown; an exception out of ShowPrinter would fail the test.
        dlg->setCancelError(true);
        dlg->sethOwner(0);
        SeenBox box;
        ModalScript steps({onMessageBox(box)});

        dlg->ShowPrinter();  // returns normally

        QVERIFY(steps.finished());
        // The message box is the only window seen, so no print dialog came up before it.
        QCOMPARE(steps.seen, QStringList {QStringLiteral("QMessageBox")});
        QCOMPARE(box.title, QStringLiteral("Ошибка доступа к принтеру."));
        QCOMPARE(box.text, SysError::describe(ErrorNumber::PrinterInfo));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, 1);
        // Stricter than expectNoLeak(): no block may have been allocated at all, not even one that
        // was freed again.
        QCOMPARE(sys().memory().allocatedCount(), 0);
        expectNoLeak();
    }

    void noPrinterDialogFails()
    {
        PrintDlgRecord record;
        record.lStructSize = 66;
        // An empty script: printDlg() has to return 0 without opening any window, which the empty
        // seen list confirms.
        ModalScript steps({});
        QCOMPARE(sys().printDlg(record), 0);
        QVERIFY(steps.seen.isEmpty());
        // With no printer these calls have nothing to read or change, and they report that by
        // throwing instead of returning a value.
        QVERIFY_THROWS_EXCEPTION(SysError, sys().printerDriverName());
        QVERIFY_THROWS_EXCEPTION(SysError, sys().setPrinterCopies(2));
    }
};

// Written out in place of QTEST_MAIN, because the environment has to be changed before the
// application object and the tests exist.
int main(int argc, char* argv[])
{
    // Before the print system is first asked: a server that is not there.
    qputenv("CUPS_SERVER", "/nonexistent/tallowick-test/cups.sock");
    QApplication app(argc, argv);
    TestCdlgPrintFontQt test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_cdlg_print_font_qt.moc"
