/*
 * Drives the main window and its list classes through Qt Test and checks what a user would see:
 * layout, captions, folder picks, plans, typing and scrolling. A typical test builds its own
 * fixture, queues answers for the folder dialog, works the controls, and then reads back the
 * widgets and the calls the fixture's doubles recorded. Expected rows come from real files in a
 * temporary folder. Tests that depend on the fonts or the screen start this same program again as
 * a child process, because those settings must be in place before the application object exists,
 * and judge the child by its output and exit code.
 */
#include "main_fixture.h"

#include "desktop/qt_dialogs.h"
#include "desktop/window_handles.h"
#include "dialogs/cdlg.h"
#include "job/job_texts.h"
#include "job/list_extent.h"
#include "platform/narrow_text.h"
#include "platform/posix_file_system.h"
#include "ui/plan_list_box.h"
#include "ui/plan_list_model.h"
#include "ui/screen_twips.h"
#include "ui/window_list_metrics.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGroupBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtMath>

#include <sys/stat.h>

namespace {

// Turns the record's narrow title back into a QString, stopping at the first NUL, so that a test
// can compare the prompt with an ordinary literal.
QString browsePrompt(const BrowseInfoRecord& record)
{
    return NarrowText::decodeUpToNul(record.lpszTitle);
}

// Names in the order a search of the folder returns them.
QStringList searchOrder(const QString& folder)
{
    // Uses a file system object of its own, so this search adds nothing to the searches the
    // fixture records. The order of a folder search need not be alphabetical, which is why the
    // expected rows are taken from a search instead of a sorted list.
    PosixFileSystem fs;
    QStringList names;
    auto search = fs.search(folder + QStringLiteral("/*.*"), FileAttr::Normal);
    // The loop ends at the first empty result. The search gives bare names, so the folder is put
    // in front to match the full paths shown in the list.
    while (auto name = search->next())
        names.append(folder + QLatin1Char('/') + *name);
    return names;
}

// Types each character as a key press with that text, as a keyboard would.
void typeText(QWidget* widget, const QString& text)
{
    // Both events live on the stack, which works because sendEvent delivers them before it
    // returns.
    for (QChar c : text) {
        // The key code says nothing, so the box can go only by the text. That lets the same helper
        // type characters with no Latin key, such as the Cyrillic row of keyFilter_data.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Answers the next modal file dialog: chooses `folder`, or cancels when it is empty.
void answerRealDialog(const QString& folder, QString* title)
{
    // Must be called before the click that opens the dialog: that click returns only when the
    // dialog has closed, and the timer fires inside the dialog's own event loop. The caller's
    // title string has to live until then.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, folder, title] {
        // With no modal widget, or one of another kind, the cast gives null and the timer simply
        // tries again 20 ms later.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the answer is given, so no later tick can answer a second dialog.
        // Deletion is deferred because this lambda is running from the timer's own signal.
        poll->stop();
        poll->deleteLater();
        *title = dialog->windowTitle();
        if (folder.isEmpty()) {
            dialog->reject();
        } else {
            dialog->setDirectory(folder);
            // QFileDialog::accept is protected, so the slot is called by its name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    poll->start(20);
}

}  // namespace

// Qt Test finds the private slots by name and runs them in the order they are declared; a slot
// ending in _data fills the table for the test of the same name, which then runs once per row. The
// names captionsFit, fontWithoutTimesWidths and listBordersWhole are also passed as strings to
// child processes, and layoutAtScale searches for the class name in the output, so a rename has to
// be made in those places too.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, also in a child process that was asked for
    // only one or two tests by name.
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Tallowick")); }

    void geometry_data()
    {
        // Left, top, width, height in twips; the frame's controls relative to the frame.
        QTest::addColumn<QString>("name");
        // False means that the control's parent is the window itself, true that it is Frame1.
        QTest::addColumn<bool>("inFrame");
        QTest::addColumn<QList<int>>("twips");
        // At 15 twips per pixel this row stands for x 120 / 15 = 8, y 150 / 15 = 10, width 6255 /
        // 15 = 417 and height 405 / 15 = 27. Every number in the table divides by 15 exactly, so
        // the integer division in geometry() loses nothing.
        QTest::newRow("FolIs") << "FolIs" << false << QList<int> {120, 150, 6255, 405};
        QTest::newRow("Command1") << "Command1" << false << QList<int> {6600, 165, 375, 375};
        QTest::newRow("FolCon") << "FolCon" << false << QList<int> {120, 720, 6255, 405};
        QTest::newRow("Command2") << "Command2" << false << QList<int> {6600, 735, 375, 375};
        QTest::newRow("Frame1") << "Frame1" << false << QList<int> {120, 1320, 6855, 3855};
        QTest::newRow("Command3") << "Command3" << true << QList<int> {5400, 840, 1335, 375};
        QTest::newRow("Command4") << "Command4" << true << QList<int> {5400, 360, 1335, 375};
        QTest::newRow("Command6") << "Command6" << true << QList<int> {5400, 3360, 1335, 375};
        QTest::newRow("Bat1") << "Bat1" << true << QList<int> {120, 240, 2295, 3480};
        QTest::newRow("Bat2") << "Bat2" << true << QList<int> {3000, 240, 2295, 3480};
        QTest::newRow("Label1") << "Label1" << true << QList<int> {2595, 1800, 255, 255};
        QTest::newRow("Label2") << "Label2" << true << QList<int> {5400, 1560, 1335, 615};
        QTest::newRow("Text1") << "Text1" << true << QList<int> {5520, 2280, 1095, 405};
        // The lines: from x 5520 to 6600, one pixel high.
        QTest::newRow("Line1") << "Line1" << true << QList<int> {5520, 1320, 1080, 15};
        QTest::newRow("Line2") << "Line2" << true << QList<int> {5520, 3240, 1080, 15};
    }
    void geometry()
    {
        QFETCH(QString, name);
        QFETCH(bool, inFrame);
        QFETCH(QList<int>, twips);
        MainFixture f;
        if (f.main.screen()->logicalDotsPerInchX() != 96 ||
            f.main.screen()->logicalDotsPerInchY() != 96)
            QSKIP("the table is checked at 96 dpi (15 twips per pixel)");
        // The frame ends at (120 + 6855) / 15 = 465 across and (1320 + 3855) / 15 = 345 down, so
        // this size leaves 8 pixels to its right and below it, the same as its left margin.
        QCOMPARE(f.main.size(), QSize(473, 353));
        // The search goes by object name and reaches into Frame1, so these names have to stay as
        // they are. An unknown name gives null, and the check after it ends the test before the
        // pointer is used.
        auto* control = f.main.findChild<QWidget*>(name);
        QVERIFY(control);
        // A widget's geometry is relative to its parent, which is why the table gives the controls
        // in the frame relative to the frame.
        QCOMPARE(control->geometry(),
                 QRect(twips[0] / 15, twips[1] / 15, twips[2] / 15, twips[3] / 15));
        QCOMPARE(control->parentWidget(), inFrame ? static_cast<QWidget*>(f.ui.Frame1) : &f.main);
    }

    void windowSettings()
    {
        MainFixture f;
        QCOMPARE(f.main.windowTitle(), QStringLiteral("Tallowick"));
        QVERIFY(!(f.main.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(f.main.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(f.main.windowFlags() & Qt::WindowCloseButtonHint);
        // Centred on the screen.
        const QPoint centre = f.main.screen()->availableGeometry().center();
        // QRect::center rounds to whole pixels for both the frame and the screen, so a difference
        // of one pixel on each axis still counts as centred.
        QVERIFY2((f.main.frameGeometry().center() - centre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("frame centre %1,%2")
                                .arg(f.main.frameGeometry().center().x())
                                .arg(f.main.frameGeometry().center().y())));
        // Every control in Times New Roman, 12 point, normal weight.
        const QList<QWidget*> controls =
            f.main.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^[A-Z]")));
        // The pattern takes widgets whose names begin with a capital letter, which leaves out the
        // helper widgets Qt creates inside lists, with names such as qt_scrollarea_viewport.
        // Fifteen is the number of rows in geometry_data, so a new named control needs a row there
        // and a new count here.
        QCOMPARE(controls.size(), 15);
        for (QWidget* w : controls) {
            QCOMPARE(w->font().family(), QStringLiteral("Times New Roman"));
            QCOMPARE(w->font().pointSize(), 12);
            QCOMPARE(w->font().weight(), QFont::Normal);
        }
    }

    // The window's icon at each size it holds is the scalable picture drawn at that size; at
    // 32 x 32 it is drawn in two colours, its shape that of the picture (the outline may
    // differ by a pixel where the picture's edge is half covered).
    void windowIcon_data()
    {
        QTest::addColumn<int>("side");
        // Each size becomes a row named after itself, such as "48", so a failure shows which size
        // is wrong.
        for (const int side : {16, 22, 24, 32, 48, 64, 128})
            QTest::addRow("%d", side) << side;
    }
    void windowIcon()
    {
        QFETCH(int, side);
        MainFixture f;
        // Both pictures are brought to the same pixel format, so that the comparisons below see
        // only differences in the pixels.
        const QImage icon =
            f.main.windowIcon().pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        // QIcon does not enlarge a picture: a size the icon lacks could come back smaller, and
        // this check would catch it.
        QCOMPARE(icon.size(), QSize(side, side));
        // The drawing is read from the source tree, whose path is compiled in as a string literal,
        // so the test needs that tree to be present when it runs.
        const QIcon scalable(QStringLiteral(TALLOWICK_SOURCE_DIR "/app/icons/tallowick.svg"));
        const QImage drawn =
            scalable.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(drawn.size(), QSize(side, side));
        // Only the 32 x 32 picture is allowed to differ from the drawing; at the other sizes every
        // pixel must be equal.
        if (side != 32) {
            QCOMPARE(icon, drawn);
            return;
        }
        QSet<QRgb> colours;
        int differ = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // Fully transparent pixels are not counted as a colour, otherwise the empty
                // background would make a third one.
                if (qAlpha(icon.pixel(x, y)) != 0)
                    colours.insert(icon.pixel(x, y));
                // Compares shapes, not colours: a pixel belongs to the shape when its alpha is 128
                // or more. Alpha 127 in one picture and 128 in the other adds one to the count,
                // while 128 and 255 add nothing.
                differ += (qAlpha(icon.pixel(x, y)) >= 128) != (qAlpha(drawn.pixel(x, y)) >= 128);
            }
        }
        QCOMPARE(colours.size(), 2);
        // Four pixels out of the 32 * 32 = 1024 may fall on the other side of the outline.
        QVERIFY2(differ <= 4, qPrintable(QString::number(differ)));
    }

    // Every caption fits in its control with the fonts there are: no word is cut.
    void captionsFit()
    {
        MainFixture f;
        const MainControls& c = f.ui;
        for (QPushButton* button : {c.Command1, c.Command2, c.Command3, c.Command4, c.Command6}) {
            // The style draws this frame on both sides of the caption, and two more pixels are
            // kept free. With a frame of 2 pixels, a button 89 pixels wide has room for 89 - 4 - 2
            // = 83 pixels of text.
            const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
            const int text = QFontMetrics(button->font()).horizontalAdvance(button->text());
            QVERIFY2(text <= button->width() - 2 * frame - 2,
                     qPrintable(QStringLiteral("%1: %2 of %3 px")
                                    .arg(button->text())
                                    .arg(text)
                                    .arg(button->width())));
        }
        const QLabel* caption = c.Label2;
        // Measured word by word, since the caption may break at its space; what must not happen is
        // one word being wider than the label.
        for (const QString& word : caption->text().split(u' ')) {
            const int text = QFontMetrics(caption->font()).horizontalAdvance(word);
            QVERIFY2(text <= caption->contentsRect().width(),
                     qPrintable(QStringLiteral("%1: %2 of %3 px")
                                    .arg(word)
                                    .arg(text)
                                    .arg(caption->contentsRect().width())));
        }
    }

    // Without the fonts of Times New Roman's widths (fonts-liberation, the URW fonts) a wider
    // serif stands in; the captions still fit.
    void captionsFitWithoutTimesWidths()
    {
        // Removed with its contents at the end of the test. It is declared before the child
        // process, so it is still there when the process object is destroyed.
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("fonts.conf"));
        // The system's own font configuration is included first, and then the font files matching
        // the patterns are rejected. The other installed fonts remain and one of them is chosen in
        // place of the rejected ones.
        QVERIFY(
            writeFile(config,
                      QByteArrayLiteral(
                          "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                          "<fontconfig><include ignore_missing=\"yes\">/etc/fonts/fonts.conf"
                          "</include><selectfont><rejectfont><glob>*liberation*</glob>"
                          "<glob>*urw-base35*</glob><glob>*Nimbus*</glob></rejectfont>"
                          "</selectfont></fontconfig>\n")));

        // A process takes up its font configuration when its fonts are first set up, so a
        // different set of fonts needs a new process.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FONTCONFIG_FILE"), config);
        child.setProcessEnvironment(env);
        // The child is this same test program limited to two tests: captionsFit does the
        // measuring, and fontWithoutTimesWidths tells whether another font really took over.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("captionsFit"), QStringLiteral("fontWithoutTimesWidths")});
        // Gives false both when the child cannot be started and when it is still running after a
        // minute.
        QVERIFY(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput();
        // A skipped test does not change the exit code, so it has to be found in the output. If
        // the child skipped, the fonts were still those of the usual widths, and its result for
        // the captions would say nothing about a wider font.
        if (out.contains("SKIP"))
            QSKIP("no serif font with other widths on this machine");
        QVERIFY2(child.exitCode() == 0, out.constData());
    }
    void layoutAtScale_data()
    {
        QTest::addColumn<double>("scale");
        for (double scale : {1.0, 1.25, 1.5, 1.75, 2.0})
            QTest::newRow(qPrintable(QString::number(scale))) << scale;
    }
    // On a screen whose dpi asks for another scale, every caption fits and the lists show
    // their borders whole: run in a process of its own on an offscreen screen of that dpi.
    void layoutAtScale()
    {
        QFETCH(double, scale);
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("screen.json"));
        // The screen asks for its scale through the dpi alone: at scale 1.25 logicalDpi is 96 *
        // 1.25 = 120, against a base of 96, while dpr stays 1.
        QVERIFY(
            writeFile(config,
                      QStringLiteral("{\"screens\": [{\"name\": \"scaled\", \"x\": 0, \"y\": 0, "
                                     "\"width\": 2400, \"height\": 1800, \"logicalDpi\": %1, "
                                     "\"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                          .arg(96 * scale)
                          .toUtf8()));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The platform plugin and its screen file are read when the application object is made, so
        // they are passed in the child's environment.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   QStringLiteral("offscreen:configfile=") + config);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("captionsFit"), QStringLiteral("listBordersWhole")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput();
        // Exit code 0 would also come from a skipped test, so the PASS line is looked for as well;
        // it proves that the border test ran to its end. The text, with its three spaces, is the
        // format of Qt Test's plain output.
        QVERIFY2(child.exitCode() == 0 && out.contains("PASS   : TestMainWindow::listBordersWhole"),
                 out.constData());
    }
    // The lists, with rows wider than they are: the bottom border, under the scroll bar, is
    // drawn as the top one is.
    void listBordersWhole()
    {
        MainFixture f;
        for (PlanListBox* list : {f.ui.Bat1, f.ui.Bat2}) {
            // Forty rows are more than the list can show at once, and the extent of 1000 is wider
            // than the list, so both scroll bars have something to scroll.
            for (int i = 0; i < 40; ++i)
                list->append(QStringLiteral("/a/folder/with/a/long/name/IMG_%1.JPG").arg(i));
            list->setHorizontalExtent(1000);
        }
        f.main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.main));
        const QImage shot = f.main.grab().toImage();
        // The grabbed picture is in device pixels while widget positions are in logical ones, so
        // the coordinates below are multiplied by this ratio.
        const qreal ratio = shot.devicePixelRatio();
        for (PlanListBox* list : {f.ui.Bat1, f.ui.Bat2}) {
            // The lists sit inside Frame1, so their position is mapped to the window, which is
            // what the picture shows.
            const QRect r(list->mapTo(&f.main, QPoint(0, 0)), list->size());
            // A point a third of the way across lies well away from the corners. At 96 dpi with
            // ratio 1, Bat1 begins at x 8 + 8 = 16 and is 153 wide, so the column is 16 + 51 = 67.
            const int x = qRound((r.left() + r.width() / 3.0) * ratio);
            // For Bat1 at 96 dpi the top border is row 88 + 16 = 104, and the bottom one is row
            // 104 + 232 - 1 = 335, since QRect::bottom is the last row inside the rectangle.
            const int top = qFloor(r.top() * ratio);
            const int bottom = qFloor(r.bottom() * ratio);  // a line's first row
            QVERIFY2(shot.pixel(x, bottom) == shot.pixel(x, top),
                     qPrintable(QStringLiteral("%1 at scale %2: bottom %3, top %4")
                                    .arg(list->objectName())
                                    .arg(ratio)
                                    .arg(shot.pixel(x, bottom), 0, 16)
                                    .arg(shot.pixel(x, top), 0, 16)));
        }
    }

    // In the child: the font that stands in is not of Times New Roman's widths.
    void fontWithoutTimesWidths()
    {
        // Run directly, without the configuration file its parent passes in, this test has nothing
        // to check.
        if (qEnvironmentVariableIsEmpty("FONTCONFIG_FILE"))
            QSKIP("run by captionsFitWithoutTimesWidths");
        // QFontInfo reports the family that was really matched, whereas the QFont would only
        // repeat the name asked for.
        const QString family = QFontInfo(QFont(QStringLiteral("Times New Roman"))).family();
        if (family.contains(QLatin1String("Liberation")) ||
            family.contains(QLatin1String("Nimbus")))
            QSKIP("the fonts were not set aside");
        QVERIFY(!family.isEmpty());
    }

    void controlSettings()
    {
        MainFixture f;
        Main& m = f.main;
        const MainControls& c = f.ui;
        QCOMPARE(c.FolIs->text(), JobText::SourcePlaceholder);
        QCOMPARE(c.FolIs->toolTip(), JobText::SourcePlaceholder);
        QVERIFY(c.FolIs->isReadOnly());
        // The read-only box takes the window's button colour as its background.
        QCOMPARE(c.FolIs->palette().color(QPalette::Base), m.palette().color(QPalette::Button));
        QCOMPARE(c.FolCon->text(), JobText::DestinationPlaceholder);
        QCOMPARE(c.FolCon->toolTip(), JobText::DestinationPlaceholder);
        QVERIFY(!c.FolCon->isReadOnly());
        QCOMPARE(c.Text1->text(), QStringLiteral("jpg"));
        // The mask drops the vertical flags, so only the horizontal alignment is compared.
        QCOMPARE(c.Text1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(c.Command1->text(), QStringLiteral("..."));
        QCOMPARE(c.Command2->text(), QStringLiteral("..."));
        QCOMPARE(c.Command3->text(), QStringLiteral("Сохранить"));
        QCOMPARE(c.Command4->text(), QStringLiteral("Запустить"));
        QCOMPARE(c.Command6->text(), QStringLiteral("Создать"));
        QCOMPARE(c.Label1->text(), QStringLiteral(">"));
        QCOMPARE(c.Label2->text(), QStringLiteral("Новое расширение"));
        QCOMPARE(c.Label1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(c.Label2->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QVERIFY(c.Frame1->title().isEmpty());
        QCOMPARE(f.commands(), kCreateOnly);
        QCOMPARE(c.Bat1->count(), 0);
        QCOMPARE(c.Bat2->count(), 0);
        QVERIFY(c.Bat1->toolTip().isEmpty());
        QVERIFY(c.Bat2->toolTip().isEmpty());
        QCOMPARE(c.Bat1->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(!m.dialogWrapper());  // made on first use

        // FolIs takes no typing.
        c.FolIs->setFocus();
        QTest::keyClicks(c.FolIs, QStringLiteral("abc"));
        QCOMPARE(c.FolIs->text(), JobText::SourcePlaceholder);
    }

    void tabOrder()
    {
        MainFixture f;
        Main& m = f.main;
        const MainControls& c = f.ui;
        // Key focus belongs to the active window, and on some platforms showing a window does not
        // activate it, so that is asked for here. Until it has happened focusWidget() can be null,
        // hence the waiting comparison that follows.
        QApplication::setActiveWindow(&m);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(c.FolIs));
        // With every command enabled the chain visits the table's order.
        c.Command3->setEnabled(true);
        // Tab passes over disabled widgets. Enabling the buttons directly avoids having to build a
        // plan just to see the whole chain.
        c.Command4->setEnabled(true);
        const QList<QWidget*> expected {c.Command1, c.FolCon, c.Command2, c.Command3, c.Command4,
                                        c.Command6, c.Bat1,   c.Bat2,     c.Text1,    c.FolIs};
        QList<QWidget*> seen;
        // The walk starts at FolIs, and ten steps must end there again, so this also proves that
        // the chain closes with no further stop in it.
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.append(QApplication::focusWidget());
        }
        QCOMPARE(seen, expected);
    }

    void sourcePick()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
        // Of these only one.txt, two and three.jpg are to be listed. The dot-file, the subfolder
        // and the FIFO made below each stand for a kind of entry that is left out.
        QVERIFY(makeFiles(a, {"one.txt", "two", "three.jpg", ".hidden", "sub/inner.txt"}));
        QVERIFY(makeFiles(b, {"x.dat"}));
        QCOMPARE(::mkfifo(QFile::encodeName(a + "/pipe").constData(), 0644), 0);

        MainFixture f;
        f.pickSource(a);
        const QStringList firstRows = searchOrder(a);
        QCOMPARE(firstRows.size(), 3);  // no dot-file, subfolder or FIFO
        QCOMPARE(f.rows(f.ui.Bat1), firstRows);
        QCOMPARE(f.ui.FolIs->text(), a);
        // The extent is worked out again from the rows now in the list and the window's own
        // metrics, so it must have been updated after they were added.
        QCOMPARE(f.ui.Bat1->horizontalExtent(),
                 listExtentPixels(*f.ui.Bat1, WindowListMetrics(f.main)));
        QVERIFY(f.ui.Bat1->horizontalExtent() > 0);

        // The wrapper got the window as owner and the source prompt.
        QCOMPARE(f.dialogs.files.browseCalls.size(), 1);
        QCOMPARE(f.dialogs.files.browseCalls[0].hwndOwner, WindowHandles::handleFor(&f.main));
        QCOMPARE(browsePrompt(f.dialogs.files.browseCalls[0]),
                 QStringLiteral("Выберите каталог с исходными файлами"));

        // A second folder appends; the first again lists its files once more.
        f.pickSource(b);
        QCOMPARE(f.ui.FolIs->text(), b);
        f.pickSource(a);
        // The list grows to 3 + 1 + 3 = 7 rows: picks are added at the end in the order they were
        // made, and repeated files are kept.
        QCOMPARE(f.rows(f.ui.Bat1), firstRows + QStringList {b + "/x.dat"} + firstRows);
        QCOMPARE(f.ui.Bat2->count(), 0);
        QVERIFY(f.main.dialogWrapper());
        // The wrapper now exists, having been null before the first pick, and its InitDir is the
        // folder chosen last.
        QCOMPARE(f.main.dialogWrapper()->InitDir(), a);
    }

    void sourcePickResetsCommands()
    {
        QTemporaryDir dir;
        QVERIFY(makeFiles(dir.path(), {"in/f1", "empty/.only-hidden"}));
        MainFixture f;
        f.pickSource(dir.filePath("in"));
        f.pickDestination(dir.filePath("out"));
        f.create();
        QCOMPARE(f.commands(), kPlanBuilt);
        // A folder without plain files appends nothing, but the commands change all the same.
        f.pickSource(dir.filePath("empty"));
        // Still the single row from in/f1, while the text box already names the new folder.
        QCOMPARE(f.ui.Bat1->count(), 1);
        QCOMPARE(f.ui.FolIs->text(), dir.filePath("empty"));
        QCOMPARE(f.commands(), kCreateOnly);
    }

    void destinationPickAndEdits()
    {
        QTemporaryDir dir;
        QVERIFY(makeFiles(dir.path(), {"in/f1", "in/f2"}));
        MainFixture f;
        f.pickSource(dir.filePath("in"));
        f.pickDestination(dir.filePath("out"));
        QCOMPARE(f.ui.FolCon->text(), dir.filePath("out"));
        // Source and destination picks share one record of calls, so the latest one is the
        // destination's.
        QCOMPARE(browsePrompt(f.dialogs.files.browseCalls.last()),
                 QStringLiteral("Выберите каталог с конечными файлами"));
        QCOMPARE(f.dialogs.files.browseCalls.last().hwndOwner, WindowHandles::handleFor(&f.main));
        QCOMPARE(f.commands(), kCreateOnly);

        f.create();
        QCOMPARE(f.commands(), kPlanBuilt);
        // Editing the extension leaves the plan's commands as they are.
        f.ui.Text1->setFocus();
        QTest::keyClicks(f.ui.Text1, QStringLiteral("x"));
        QCOMPARE(f.ui.Text1->text(), QStringLiteral("jpgx"));
        QCOMPARE(f.commands(), kPlanBuilt);
        // Typing into the destination box asks for a new plan.
        f.ui.FolCon->setFocus();
        QTest::keyClicks(f.ui.FolCon, QStringLiteral("2"));
        QCOMPARE(f.ui.FolCon->text(), dir.filePath("out") + "2");
        QCOMPARE(f.commands(), kCreateOnly);
        // Only the commands go back; the rows made for the earlier destination are not removed by
        // an edit.
        QCOMPARE(f.ui.Bat2->count(), 2);  // the old plan stays on show

        // A destination pick after a plan resets the commands too.
        f.create();
        QCOMPARE(f.commands(), kPlanBuilt);
        f.pickDestination(dir.filePath("out"));
        QCOMPARE(f.commands(), kCreateOnly);
    }

    // The destination box is a single line: of a pasted path only its first line goes in,
    // so Create makes and fills the folder itself, not one whose name ends in the line break.
    void pastedDestination_data()
    {
        QTest::addColumn<QString>("picked");  // the folder picked first, under the test's folder
        QTest::addColumn<QString>("pasted");  // "@" stands for the test's folder
        QTest::addColumn<bool>("overAll");  // pasted over the whole text, else at its end
        // Whatever is pasted, the rows of this table all have to end up as the test's folder
        // followed by /out, so one set of checks serves them all.
        QTest::newRow("line end, over the placeholder") << ""
                                                        << "@/out\n"
                                                        << true;
        QTest::newRow("CR LF, then another line") << ""
                                                  << "@/out\r\nrm -rf ~" << true;
        // A tab is dropped without ending the text, so "/o", tab, "ut" becomes "/out"; a line
        // break cuts off what comes after it.
        QTest::newRow("tab inside") << ""
                                    << "@/o\tut" << true;
        // Here the paste only completes a path: the picked folder ending in "o" gets "ut", and the
        // line break after it is dropped.
        QTest::newRow("at the end of a picked folder") << "o"
                                                       << "ut\n"
                                                       << false;
    }
    void pastedDestination()
    {
        QFETCH(QString, picked);
        QFETCH(QString, pasted);
        QFETCH(bool, overAll);
        QTemporaryDir dir;
        QVERIFY(makeFiles(dir.path(), {"in/a", "in/b"}));
        MainFixture f;
        f.pickSource(dir.filePath("in"));
        if (!picked.isEmpty())
            f.pickDestination(dir.filePath(picked));
        QLineEdit* box = f.ui.FolCon;
        box->setFocus();
        // Without a selection the pasted text goes in at the cursor, so the cursor is moved to the
        // end; the false keeps that move from selecting anything.
        if (overAll)
            box->selectAll();
        else
            box->end(false);
        QApplication::clipboard()->setText(QString(pasted).replace(u'@', dir.path()));
        // The paste goes through the box's own shortcut, the way a user's would, instead of
        // setting the text directly.
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        const QString out = dir.filePath("out");
        QCOMPARE(box->text(), out);
        QCOMPARE(f.commands(), kCreateOnly);

        f.create();
        QCOMPARE(f.commands(), kPlanBuilt);
        // Lists everything in the folder, hidden entries included. A folder whose name carried the
        // line break would appear here as an entry other than "in" and "out".
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList({"in", "out"}));
        // Each planned file must lie directly in the folder: after the folder's name and one slash
        // there may be no further slash.
        for (const QString& row : f.rows(f.ui.Bat2))
            QVERIFY2(row.startsWith(out + u'/') && !row.mid(out.size() + 1).contains(u'/'),
                     qPrintable(row));
    }

    // A folder the browser gives is taken exactly, a line break in its name included, and
    // stays so while the user types after it.
    void pickedDestinationWithLineBreak()
    {
        QTemporaryDir dir;
        QVERIFY(makeFiles(dir.path(), {"in/a"}));
        MainFixture f;
        f.pickSource(dir.filePath("in"));
        const QString folder = dir.filePath("two\nlines");
        f.pickDestination(folder);
        // A picked folder keeps its line break, unlike pasted text, because the browser has named
        // a folder that may really be called that.
        QCOMPARE(f.ui.FolCon->text(), folder);
        f.ui.FolCon->setFocus();
        f.ui.FolCon->end(false);
        QTest::keyClicks(f.ui.FolCon, "x");
        QCOMPARE(f.ui.FolCon->text(), folder + "x");
        f.create();
        QVERIFY(QFileInfo(folder + "x").isDir());
        // One source file gives one row, numbered from 0000 and with the extension the window
        // starts with, jpg.
        QCOMPARE(f.rows(f.ui.Bat2), QStringList({folder + "x/0000.jpg"}));
    }

    void createBuildsPlan()
    {
        QTemporaryDir dir;
        QVERIFY(makeFiles(dir.path(), {"in/a", "in/b", "in/c", "in/d", "in/e"}));
        MainFixture f;
        f.pickSource(dir.filePath("in"));
        f.pickDestination(dir.filePath("new"));
        f.ui.Text1->setText(QStringLiteral("png"));
        f.create();

        QVERIFY(QFileInfo(dir.filePath("new")).isDir());  // created
        QCOMPARE(f.messages.shown.size(), 0);
        QCOMPARE(f.ui.Bat2->count(), 5);
        QSet<QString> expected;
        for (int i = 0; i < 5; ++i)
            expected.insert(dir.filePath("new") + QStringLiteral("/000%1.png").arg(i));
        const QStringList plan = f.rows(f.ui.Bat2);
        // Compared as a set, so the test does not fix which row gets which number. Together with
        // the count of 5 above it still proves that 0000 to 0004 each occur exactly once.
        QCOMPARE(QSet<QString>(plan.begin(), plan.end()), expected);
        QCOMPARE(f.commands(), kPlanBuilt);
        QCOMPARE(f.ui.Bat1->toolTip(), QStringLiteral("Всего элементов - 5"));
        QCOMPARE(f.ui.Bat2->toolTip(), QStringLiteral("Всего элементов - 5"));
        QCOMPARE(f.ui.Bat2->horizontalExtent(),
                 listExtentPixels(*f.ui.Bat2, WindowListMetrics(f.main)));
        QCOMPARE(f.events.calls, 5);  // generation lets the window repaint after each row
        // count() includes rows that were appended but not yet published, while the model's
        // rowCount() gives only published ones. Equal numbers mean that no row was left waiting
        // when Create ended.
        QCOMPARE(f.ui.Bat2->model()->rowCount(), 5);  // on show

        // A refused Create leaves the commands alone.
        f.pickDestination(dir.filePath("in"));
        f.create();
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.messages.shown[0].text, JobText::SameFolders);
        QCOMPARE(f.messages.shown[0].title, JobText::RefusalTitle);
        QCOMPARE(f.commands(), kCreateOnly);
        // The earlier plan of five rows is gone after the refused Create, whereas a mere edit of
        // the destination leaves it on show.
        QCOMPARE(f.ui.Bat2->count(), 0);
    }

    void commandsWaitDuringGeneration()
    {
        QTemporaryDir dir;
        QVERIFY(makeFiles(dir.path(), {"in/a", "in/b", "in/c", "other/z"}));
        MainFixture f;
        f.pickSource(dir.filePath("in"));
        f.pickDestination(dir.filePath("out"));
        int pokes = 0;
        // The fake event pump runs this each time generation lets events through, so the clicks
        // land in the middle of a running Create. An answer is queued beforehand, so that a picker
        // that did open would change the lists and be noticed.
        f.events.onProcess = [&] {
            // What a queued click could do while generation lets events through.
            f.dialogs.files.folderAnswers.append(
                FakeFileDialogSystem::FolderAnswer::chosen(dir.filePath("other")));
            f.ui.Command1->click();
            f.ui.Command6->click();
            f.ui.Command2->click();
            ++pokes;
        };
        f.create();
        // One call for each of the three rows. A Create started from inside the first would have
        // added calls of its own.
        QCOMPARE(pokes, 3);
        // Had the click on Command1 been obeyed, other/z would have made a fourth row.
        QCOMPARE(f.ui.Bat1->count(), 3);
        QCOMPARE(f.ui.Bat2->count(), 3);
        QCOMPARE(f.ui.FolCon->text(), dir.filePath("out"));
        // These are the two picks made before Create; the clicks during generation opened no
        // dialog.
        QCOMPARE(f.dialogs.files.browseCalls.size(), 2);
        QCOMPARE(f.commands(), kPlanBuilt);
    }

    void cancelledPickChangesNothing()
    {
        QTemporaryDir dir;
        QVERIFY(makeFiles(dir.path(), {"in/a", "in/b"}));
        using Answer = FakeFileDialogSystem::FolderAnswer;
        MainFixture f;
        // Before any choice: no listing of the empty folder text, nothing at all.
        f.dialogs.files.folderAnswers.append(Answer::cancelled());
        QTest::mouseClick(f.ui.Command1, Qt::LeftButton);
        // The second way a pick can come to nothing: the dialog is answered, but no path can be
        // had from the answer. It must have the same outcome as cancelling.
        f.dialogs.files.folderAnswers.append(Answer::noPath());
        QTest::mouseClick(f.ui.Command2, Qt::LeftButton);
        QCOMPARE(f.dialogs.files.browseCalls.size(), 2);
        QCOMPARE(f.ui.FolIs->text(), JobText::SourcePlaceholder);
        QCOMPARE(f.ui.FolCon->text(), JobText::DestinationPlaceholder);
        QCOMPARE(f.ui.Bat1->count(), 0);
        // No search and no change of pointer: the handler has to give up before it starts any
        // listing.
        QVERIFY(f.fs.searches.isEmpty());
        QVERIFY(f.pointer.changes.isEmpty());

        // After a plan: the lists, the texts and the commands stay.
        f.pickSource(dir.filePath("in"));
        f.pickDestination(dir.filePath("out"));
        f.create();
        const QStringList bat1 = f.rows(f.ui.Bat1), bat2 = f.rows(f.ui.Bat2);
        // The successful pick has already searched, so the loop compares with this number instead
        // of with zero.
        const int searches = f.fs.searches.size();
        // Two pickers with two kinds of failed answer make four cases, and each must leave the
        // window exactly as the plan left it.
        for (QPushButton* picker : {f.ui.Command1, f.ui.Command2}) {
            for (const Answer& answer : {Answer::cancelled(), Answer::noPath()}) {
                f.dialogs.files.folderAnswers.append(answer);
                QTest::mouseClick(picker, Qt::LeftButton);
                QCOMPARE(f.rows(f.ui.Bat1), bat1);
                QCOMPARE(f.rows(f.ui.Bat2), bat2);
                QCOMPARE(f.ui.FolIs->text(), dir.filePath("in"));
                QCOMPARE(f.ui.FolCon->text(), dir.filePath("out"));
                QCOMPARE(f.commands(), kPlanBuilt);
                QCOMPARE(f.fs.searches.size(), searches);
            }
        }
        // Each item list the fake dialog handed out must have been released by now, also after the
        // answers that gave no path.
        QCOMPARE(f.dialogs.files.liveItemLists(), 0);
    }

    void realFolderBrowser()
    {
        // The program's own dialog backend, answered by a timer.
        QTemporaryDir dir;
        QVERIFY(makeFiles(dir.path(), {"in/a", "in/b"}));
        // Put together by hand instead of with MainFixture, since the dialogs have to be the real
        // ones. The window is declared after the objects it is given, so it is destroyed before
        // them.
        FaultyFileSystem fs;
        FakeMessageBoxes messages;
        FakeBusyPointer pointer;
        FakeEventPump events;
        QtDialogs dialogs;
        ClockRandomSource random;
        Main main({fs, messages, pointer, events, dialogs.system(), random});
        const MainControls ui(main);
        main.show();

        QString title;
        // An empty folder makes the helper cancel. The helper is armed before each click, since
        // the click does not return while the dialog is open.
        answerRealDialog({}, &title);
        ui.Command1->click();
        QCOMPARE(title, QStringLiteral("Выберите каталог с исходными файлами"));
        QCOMPARE(ui.FolIs->text(), JobText::SourcePlaceholder);
        QVERIFY(fs.searches.isEmpty());

        answerRealDialog(dir.filePath("in"), &title);
        ui.Command1->click();
        QCOMPARE(ui.FolIs->text(), dir.filePath("in"));
        QCOMPARE(ui.Bat1->count(), 2);

        // Cancelled after a choice: InitDir keeps the folder, but nothing is listed again.
        answerRealDialog({}, &title);
        ui.Command1->click();
        // The remembered folder must not be mistaken for a new choice: a cancelled dialog leaves
        // the list at 2 rows.
        QCOMPARE(ui.Bat1->count(), 2);
        answerRealDialog({}, &title);
        ui.Command2->click();
        QCOMPARE(title, QStringLiteral("Выберите каталог с конечными файлами"));
        QCOMPARE(ui.FolCon->text(), JobText::DestinationPlaceholder);
        // The same folder chosen again is listed again.
        answerRealDialog(dir.filePath("in"), &title);
        ui.Command1->click();
        // The same two files are added once more, 2 + 2 = 4, because a folder chosen again counts
        // as a new pick.
        QCOMPARE(ui.Bat1->count(), 4);
        QVERIFY(messages.shown.isEmpty());
    }

    void listingFailure()
    {
        QTemporaryDir dir;
        QVERIFY(makeFiles(dir.path(), {"in/a"}));
        MainFixture f;
        // Set before the pick, so that the search itself fails. The box must then still hold its
        // placeholder, which means a folder is not shown there if it could not be listed.
        f.fs.searchFailure = ErrorNumber::PermissionDenied;
        f.pickSource(dir.filePath("in"));
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.ui.FolIs->text(), JobText::SourcePlaceholder);
        QCOMPARE(f.commands(), kCreateOnly);
    }

    void keyFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        // Each of these eight characters gets its own row, and typing it must leave the box at
        // "jpg".
        for (QChar c : QStringLiteral("\\/:*?<>|"))
            QTest::newRow(qPrintable(QStringLiteral("refused %1").arg(c)))
                << QString(c) << QStringLiteral("jpg");
        // The double quote is not among the refused characters, so it goes in like a letter.
        QTest::newRow("double quote") << "\""
                                      << "jpg\"";
        QTest::newRow("dot") << "."
                             << "jpg.";
        QTest::newRow("space") << " "
                               << "jpg ";
        // Characters are judged one at a time: the refused ones drop out and a, b and c around
        // them stay.
        QTest::newRow("mixed") << "a*b?c"
                               << "jpgabc";
        QTest::newRow("Cyrillic") << "жпг"
                                  << "jpgжпг";
    }
    void keyFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        MainFixture f;
        f.ui.Text1->setFocus();
        // Puts the cursor after "jpg" with nothing selected, so typed characters are added and do
        // not replace the text.
        f.ui.Text1->end(false);
        typeText(f.ui.Text1, typed);
        QCOMPARE(f.ui.Text1->text(), text);
        QCOMPARE(f.commands(), kCreateOnly);
    }

    void keyFilterControlKeysAndPaste()
    {
        MainFixture f;
        QLineEdit* t = f.ui.Text1;
        t->setFocus();
        t->end(false);
        // Keys that edit instead of inserting text must get past the filter: "jpg" becomes "jp".
        QTest::keyClick(t, Qt::Key_Backspace);
        QCOMPARE(t->text(), QStringLiteral("jp"));
        // Pasted text is not filtered.
        QApplication::clipboard()->setText(QStringLiteral("<*>"));
        QTest::keyClick(t, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(t->text(), QStringLiteral("jp<*>"));
        // Text from an input method is typed text.
        QInputMethodEvent composed;
        // An input method delivers a whole string at once, and the filter still works on each
        // character: "a?b" goes in as "ab".
        composed.setCommitString(QStringLiteral("a?b"));
        QApplication::sendEvent(t, &composed);
        QCOMPARE(t->text(), QStringLiteral("jp<*>ab"));
        // The other boxes have no filter.
        f.ui.FolCon->setFocus();
        f.ui.FolCon->selectAll();
        QTest::keyClicks(f.ui.FolCon, QStringLiteral("/a:b*"));
        QCOMPARE(f.ui.FolCon->text(), QStringLiteral("/a:b*"));
    }

    void pairedScrolling()
    {
        QTemporaryDir dir;
        QStringList names;
        // Numbers are padded to two digits, so the names run from file00.txt to file59.txt.
        for (int i = 0; i < 60; ++i)
            names.append(QStringLiteral("in/file%1.txt").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(makeFiles(dir.path(), names));
        MainFixture f;
        f.pickSource(dir.filePath("in"));
        // Lets the waiting rows come on show first; until then the scroll bar has no range, and
        // setting it to 30 would have no effect.
        QApplication::processEvents();

        // Bat2 still empty: scrolling Bat1 must not fail, nor pull Bat1 back.
        f.ui.Bat1->verticalScrollBar()->setValue(30);
        QCOMPARE(f.ui.Bat1->topRow(), 30);
        QCOMPARE(f.ui.Bat2->topRow(), 0);
        // One step up from row 30 must give 29. If the empty list's position were copied back, the
        // top row would become 0.
        f.ui.Bat1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(f.ui.Bat1->topRow(), 29);
        QCOMPARE(f.ui.Bat2->topRow(), 0);

        f.pickDestination(dir.filePath("out"));
        f.create();
        QApplication::processEvents();
        QVERIFY(f.ui.Bat1->verticalScrollBar()->maximum() >= 40);
        f.ui.Bat1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // How far a page step goes depends on the row height, so the new position is read here and
        // not written as a number.
        const int top = f.ui.Bat1->topRow();
        QVERIFY(top > 0);
        QCOMPARE(f.ui.Bat2->topRow(), top);
        f.ui.Bat2->verticalScrollBar()->setValue(42);
        QCOMPARE(f.ui.Bat1->topRow(), 42);
        // Scrolling by the wheel over a list pairs as well.
        QWheelEvent wheel(QPointF(10, 10), f.ui.Bat1->viewport()->mapToGlobal(QPointF(10, 10)),
                          QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        // A wheel delta of 120 is one notch away from the user, which scrolls up, so the top row
        // must fall below 42. The event goes to the viewport, where a list gets its wheel input.
        QApplication::sendEvent(f.ui.Bat1->viewport(), &wheel);
        QVERIFY(f.ui.Bat1->topRow() < 42);
        QCOMPARE(f.ui.Bat2->topRow(), f.ui.Bat1->topRow());
        // Selections are not paired.
        f.ui.Bat1->setCurrentIndex(f.ui.Bat1->model()->index(3, 0));
        QVERIFY(!f.ui.Bat2->selectionModel()->hasSelection());
    }

    void listModel()
    {
        PlanListModel model;
        // Watches the model's signals and consistency through every change below and reports a
        // breach as a failure of this test.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Appending only stores the text. The views learn of new rows at publish(), so rows() and
        // rowCount() may differ in between.
        model.append(QStringLiteral("a"));
        model.append(QStringLiteral("b"));
        QCOMPARE(model.rowCount(), 0);  // not yet published
        QCOMPARE(model.rows().size(), 2);
        model.publish();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(1)).toString(), QStringLiteral("b"));
        // One size serves for every row and is handed to the view as the size hint.
        model.setRowSize(QSize(300, 19));
        QCOMPARE(model.data(model.index(0), Qt::SizeHintRole).toSize(), QSize(300, 19));
        model.append(QStringLiteral("c"));
        model.publish();
        QCOMPARE(model.rowCount(), 3);
        model.clear();
        QCOMPARE(model.rowCount(), 0);
        model.append(QStringLiteral("d"));
        // The row "d" was never published, so clearing has to empty the stored rows as well as
        // those on show.
        model.clear();  // unpublished rows go too
        QVERIFY(model.rows().isEmpty());
    }

    void horizontalExtent()
    {
        MainFixture f;
        PlanListBox* list = f.ui.Bat1;
        list->append(QStringLiteral("short"));
        QCOMPARE(list->count(), 1);
        // Rows appended while events run come on show within a frame or so.
        QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(), 1, 1000);
        list->append(QStringLiteral("second"));
        list->setHorizontalExtent(1000);
        QApplication::processEvents();
        QCOMPARE(list->horizontalExtent(), 1000);
        QCOMPARE(list->model()->rowCount(), 2);
        QVERIFY(list->horizontalScrollBar()->isVisible());
        // What can be scrolled is the part of the extent that does not fit in the viewport.
        QCOMPARE(list->horizontalScrollBar()->maximum(), 1000 - list->viewport()->width());
        // An extent narrower than the viewport leaves nothing to scroll, so the bar disappears
        // again.
        list->setHorizontalExtent(10);
        QApplication::processEvents();
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        QVERIFY(!list->horizontalScrollBar()->isVisible());
    }

    // A row cut off by the extent or by the list's width shows its whole text as a tooltip;
    // the extent and the scroll bar stay as they are.
    void cutOffRowTooltip_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("extent");
        QTest::addColumn<bool>("tip");
        const QString longRow = QStringLiteral("/очень/длинный/путь/к/исходному/файлу/отчёт.txt");
        // The two long rows keep apart the two reasons for a cut: here the extent of 40 is too
        // small for the text, while in the next row 3000 is enough but the list itself is narrower
        // than the text.
        QTest::newRow("cut off by the extent") << longRow << 40 << true;
        QTest::newRow("cut off by the list's width") << longRow << 3000 << true;
        QTest::newRow("whole row seen") << QStringLiteral("a.txt") << 3000 << false;
        QTest::newRow("whole row seen, narrow extent") << QStringLiteral("a") << 40 << false;
    }
    void cutOffRowTooltip()
    {
        QFETCH(QString, row);
        QFETCH(int, extent);
        QFETCH(bool, tip);
        MainFixture f;
        PlanListBox* list = f.ui.Bat1;
        list->append(row);
        list->setHorizontalExtent(extent);
        QApplication::processEvents();
        // Taken before the tooltip is asked for, so the checks at the end show that showing it did
        // not move the scroll range or bring up the bar.
        const int scrollMaximum = list->horizontalScrollBar()->maximum();
        const bool scrollShown = list->horizontalScrollBar()->isVisible();
        // Hiding may take effect with a delay, so the test waits until no tooltip from an earlier
        // row is left to be mistaken for this one's.
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());

        // A point slightly inside the first row, in viewport coordinates; the event also needs the
        // same point on the screen.
        const QPoint at = list->visualRect(list->model()->index(0, 0)).topLeft() + QPoint(5, 3);
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        QCOMPARE(QToolTip::isVisible(), tip);
        if (tip)
            QCOMPARE(QToolTip::text(), row);
        QCOMPARE(list->horizontalExtent(), extent);
        QCOMPARE(list->horizontalScrollBar()->maximum(), scrollMaximum);
        QCOMPARE(list->horizontalScrollBar()->isVisible(), scrollShown);
        QToolTip::hideText();
    }
};

int main(int argc, char** argv)
{
    // Has to come before the application object, as Qt settles its scaling while that object is
    // being made. The child processes pass through here too, so layoutAtScale measures with the
    // same rule.
    ScreenTwips::useWholeScaleFactors();  // as the program does
    QApplication app(argc, argv);
    TestMainWindow test;
    // The result is the number of failed tests, so zero means that none failed; the tests that
    // start a child rely on that when they check its exit code.
    return QTest::qExec(&test, argc, argv);
}
#include "test_main_window.moc"
