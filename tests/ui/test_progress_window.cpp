/*
 * Tests the progress window from its initial look to its closing, both alone and driven by a real
 * copy run over temporary folders. The Run fixture supplies the plan, the source files, a main
 * window and the view, and its start() carries out the run in the calling thread. Tests look
 * inside a run through the beforeCopy hook of the file system, which is called ahead of each row,
 * and through event filters on the label. Closing is checked in two steps throughout: the main
 * window must be visible at once, while the progress window may be destroyed only after events are
 * processed. The mark "13", set at the end of a run, decides whether a click, key or accessible
 * press closes the window.
 */
#include "fake_message_boxes.h"
#include "faulty_file_system.h"
#include "file_helpers.h"
#include "string_plan_list.h"

#include "job/copy_run.h"
#include "ui/progress_label.h"
#include "ui/progress_window.h"
#include "ui/progress_window_view.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <cmath>

namespace {

// Expected as the label's tooltip once a run has ended; until then the tooltip is empty.
const QString kHint = QStringLiteral("Кликните на надписи для закрытия окна");

// Converts twips, 1440 to the inch, to pixels. At 96 dpi 15 twips make a pixel, so 3540 gives 236
// and 855 gives 57; 143 gives 9.53 and rounds to 10.
int px(double twips, double dpi)
{
    return static_cast<int>(std::nearbyint(twips * dpi / 1440.0));
}

// Notes the label's text at every paint, to show what reached the screen.
class PaintLog : public QObject {
public:
    // One entry per paint, repeated texts included, so the list also shows how often the label was
    // painted.
    QStringList texts;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter runs before the label handles the event, so this is the text about to be
        // drawn. The cast is unchecked: install the filter on a QLabel only.
        if (event->type() == QEvent::Paint)
            texts.append(static_cast<QLabel*>(watched)->text());
        // Returning true would swallow the event, and the label would not be painted.
        return false;
    }
};

// A stand-in main window and a plan over real folders, started as the Start button does.
struct Run {
    // Members are initialised in the order of declaration: folCon needs tmp, window needs both
    // lists, and view needs main. Keep that order when adding members.
    QTemporaryDir tmp;
    QWidget main;
    StringPlanList bat1, bat2;
    QString folCon = tmp.filePath(QStringLiteral("dst"));
    // The callbacks are evaluated when called, so a later change of folCon is seen. One of them
    // captures this, so a Run must stay where it was built.
    PlanWindow window {bat1, bat2, [] { return QString(); }, [this] { return folCon; },
                       [] { return QStringLiteral("jpg"); }};
    FaultyFileSystem fs;
    FakeMessageBoxes boxes;
    ProgressWindowView view {main};
    // Checked by the tests themselves, since a QVERIFY in the constructor could not end the test
    // that creates the fixture.
    bool sourcesMade = true;  // false when a source file could not be made

    // Prepares n rows without starting them. Row 2, for instance, copies src/2.txt, which holds
    // the text "2000", to dst/0002.jpg. The dst folder is not made here, so a run has to create
    // it.
    explicit Run(int n)
    {
        QDir(tmp.path()).mkpath(QStringLiteral("src"));
        for (int i = 0; i < n; ++i) {
            const QString path = tmp.filePath(QStringLiteral("src/%1.txt").arg(i));
            // After the first failure the && stops further writing, but the rows are still
            // appended; sourcesMade then stays false.
            sourcesMade = sourcesMade && writeFile(path, QByteArray::number(i * 1000));
            bat1.append(path);
            bat2.append(folCon + QStringLiteral("/%1.jpg").arg(i, 4, 10, QChar(u'0')));
        }
        // Shown first, so that a test can see the run hide it and the closing bring it back.
        main.show();
    }
    // The progress window is a top-level window of its own: it goes when the run's test ends.
    ~Run() { delete view.window(); }

    // Blocks until all rows are done and passes on the result of the run, which the tests compare
    // with the number of failed rows: 0 for a first run, 2 when both destinations already exist.
    int start()
    {
        return CopyRun(window, fs, boxes).run(view, [this] { main.hide(); });
    }
};

// Clicks the centre unless a point is given. QPoint(0, 0) counts as null, so the top left pixel
// cannot be chosen. Inside the test class it has to be called as ::click, because the test slot of
// that name hides it.
void click(QWidget* w, QPoint at = {})
{
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
}

}  // namespace

class TestProgressWindow : public QObject {
    Q_OBJECT

private slots:
    void designState();
    void labelHoldsTwoCentredLines();
    void labelDrawsLikeAPlainLabel_data();
    void labelDrawsLikeAPlainLabel();
    void centredWhenShown();
    void click_data();
    void click();
    void closedOtherwiseShowsMain();
    void keys_data();
    void keys();
    void accessiblePress_data();
    void accessiblePress();
    void accessibleProgress();
    void progressAnnouncedAtMostEvery100ms();

    void runShowsProgressOnScreen();
    void emptyPlanMarksAtOnce();
    void clickDuringRunHandledAfterIt();
    void secondStartLoadsDesignState();
    void windowGoneDuringRun();
};

// Checks the window as constructed, before it is shown or any text is set. Sizes are computed from
// the screen's own dpi, so the test is not tied to 96.
void TestProgressWindow::designState()
{
    QWidget main;
    pr window(&main);
    const double dpiX = window.screen()->logicalDotsPerInchX();
    const double dpiY = window.screen()->logicalDotsPerInchY();

    QCOMPARE(window.objectName(), QStringLiteral("pr"));
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(window.windowType(), Qt::Tool);  // no taskbar entry
    QVERIFY(window.windowTitle().isEmpty());
    // Equal limits mean that the user cannot resize the window.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QCOMPARE(window.clientRect().size(), QSize(px(3540, dpiX), px(855, dpiY)));
    if (dpiX == 96 && dpiY == 96)
        QCOMPARE(window.clientRect().size(), QSize(236, 57));

    QLabel* label = window.findChild<QLabel*>(QStringLiteral("Label1"));
    QCOMPARE(label, window.Label1());
    // The search is recursive, so this also rules out helper widgets nested in the label.
    QCOMPARE(window.findChildren<QWidget*>(), QList<QWidget*> {label});
    // At 96 dpi the label lies at (10, 8) within the client area and measures 217 by 41. The
    // offset starts from clientRect, so a frame around it does not matter.
    QCOMPARE(label->geometry(),
             QRect(window.clientRect().topLeft() + QPoint(px(143, dpiX), px(120, dpiY)),
                   QSize(px(3255, dpiX), px(615, dpiY))));
    QCOMPARE(label->text(), QStringLiteral("Process"));
    QVERIFY(label->alignment().testFlag(Qt::AlignHCenter));
    QCOMPARE(label->font().family(), QStringLiteral("Times New Roman"));
    QCOMPARE(label->font().pointSize(), 12);
    QCOMPARE(label->font().weight(), QFont::Normal);
    QVERIFY(!label->font().italic());
    QVERIFY(window.Tag().isEmpty());
    QVERIFY(label->toolTip().isEmpty());
}

// CR LF starts a second line, drawn as a plain line break would be, and both fit.
void TestProgressWindow::labelHoldsTwoCentredLines()
{
    QWidget main;
    pr window(&main);
    QLabel* label = window.Label1();
    // If the font's two lines were taller than the label, the second would be cut off.
    QVERIFY(label->height() >= 2 * QFontMetrics(label->font()).lineSpacing());
    label->setText(QStringLiteral("Выполнено 3 из 10\r\nОшибок - 1"));
    const QImage crlf = label->grab().toImage();
    label->setText(QStringLiteral("Выполнено 3 из 10\nОшибок - 1"));
    const QImage lf = label->grab().toImage();
    // The control case: it shows that the comparison does notice a missing line break, so the
    // match of the other two images means something.
    label->setText(QStringLiteral("Выполнено 3 из 10 Ошибок - 1"));
    const QImage oneLine = label->grab().toImage();
    QCOMPARE(crlf, lf);
    QVERIFY(crlf != oneLine);
}

// Covers both kinds of line break, wrapping by width, and no text at all.
void TestProgressWindow::labelDrawsLikeAPlainLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("design") << QStringLiteral("Process");
    QTest::newRow("progress") << QStringLiteral("Выполнено 9876 из 10000\r\nОшибок - 120");
    QTest::newRow("line feed only") << QStringLiteral("Выполнено 1 из 1\nОшибок - 0");
    QTest::newRow("wraps") << QStringLiteral(
        "Выполнено очень длинная строка, которая не помещается");
    QTest::newRow("empty") << QString();
}

// The label draws from cached pieces; what it shows must match a plain label's text
// (same lines, same place; across, to within a pixel of rounding).
void TestProgressWindow::labelDrawsLikeAPlainLabel()
{
    QFETCH(QString, text);
    QWidget main;
    pr window(&main);
    QLabel* label = window.Label1();
    QLabel plain;
    // Everything that affects the layout is copied from the tested label, so a difference can come
    // only from the way it draws.
    plain.setFont(label->font());
    plain.setAlignment(label->alignment());
    plain.setWordWrap(label->wordWrap());
    plain.setTextFormat(Qt::PlainText);
    plain.resize(label->size());
    label->setText(text);
    plain.setText(text);
    // Returns the smallest rectangle around all pixels darker than mid grey. Faint antialiased
    // edges are left out, and an image without dark pixels gives an empty rectangle.
    const auto ink = [](const QImage& image) {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    const QRect ours = ink(label->grab().toImage());
    const QRect theirs = ink(plain.grab().toImage());
    // For the empty text both rectangles are empty and equal, so the comparison below holds as
    // well. For other texts this rules out two blank images passing as a match.
    QCOMPARE(ours.isEmpty(), text.isEmpty());
    QVERIFY2(qAbs(ours.left() - theirs.left()) <= 1 && qAbs(ours.right() - theirs.right()) <= 1 &&
                 ours.top() == theirs.top() && ours.bottom() == theirs.bottom(),
             qPrintable(QStringLiteral("%1,%2 %3x%4 against %5,%6 %7x%8")
                            .arg(ours.x())
                            .arg(ours.y())
                            .arg(ours.width())
                            .arg(ours.height())
                            .arg(theirs.x())
                            .arg(theirs.y())
                            .arg(theirs.width())
                            .arg(theirs.height())));
}

void TestProgressWindow::centredWhenShown()
{
    QWidget main;
    auto* window = new pr(&main);
    window->showModeless();
    const QRect screen = window->screen()->geometry();
    QVERIFY(window->isVisible());
    QVERIFY(window->windowHandle()->isExposed());
    // As many pixels to the left as to the right, above as below (one more on the far side
    // only when the difference is odd).
    const QRect frame = window->frameGeometry();
    // QRect::right() is the last pixel inside, so both margins count whole pixels. With a screen
    // 801 wide and a frame 240 wide, 561 pixels are left over: 280 on the left, 281 on the right,
    // and the difference is 561 % 2 = 1.
    const int left = frame.left() - screen.left(), right = screen.right() - frame.right();
    const int top = frame.top() - screen.top(), bottom = screen.bottom() - frame.bottom();
    QVERIFY2(right - left == (screen.width() - frame.width()) % 2,
             qPrintable(QStringLiteral("left %1, right %2").arg(left).arg(right)));
    QVERIFY2(bottom - top == (screen.height() - frame.height()) % 2,
             qPrintable(QStringLiteral("top %1, bottom %2").arg(top).arg(bottom)));
    delete window;
}

// Closing needs both the exact mark and a click on the label; each of the other rows breaks just
// one of these conditions.
void TestProgressWindow::click_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("onLabel");
    QTest::addColumn<bool>("closes");
    QTest::newRow("no mark") << QString() << true << false;
    QTest::newRow("mark") << QStringLiteral("13") << true << true;
    // A trailing blank must not be trimmed away: the mark is compared as it stands.
    QTest::newRow("mark with blank") << QStringLiteral("13 ") << true << false;
    QTest::newRow("other text") << QStringLiteral("1") << true << false;
    QTest::newRow("mark, outside label") << QStringLiteral("13") << false << false;
}

void TestProgressWindow::click()
{
    QFETCH(QString, tag);
    QFETCH(bool, onLabel);
    QFETCH(bool, closes);
    QWidget main;
    // The guarded pointer turns null when the window is destroyed, which is how the test sees the
    // deletion without touching freed memory.
    QPointer<pr> window = new pr(&main);
    window->showModeless();
    window->setTag(tag);

    if (onLabel)
        ::click(window->Label1());
    else
        ::click(window, QPoint(2, 2));  // the frame, outside the label
    // The main window was not shown before, so it is visible only if the click closed the progress
    // window, and it must be so as soon as the click returns.
    QCOMPARE(main.isVisible(), closes);
    if (closes) {
        // The window may outlive the click for a moment, so the check keeps processing events
        // until it is gone.
        QTRY_VERIFY(window.isNull());
    } else {
        // Lets pending events run first, so that a close that was merely delayed would be noticed.
        QCoreApplication::processEvents();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->Label1()->text(), QStringLiteral("Process"));
        // A window that was not closed does not delete itself, so the test has to.
        delete window;
    }
}

// No mark is set here: close() succeeds without it and still brings the main window back, so the
// user is not left without a window.
void TestProgressWindow::closedOtherwiseShowsMain()
{
    QWidget main;
    QPointer<pr> window = new pr(&main);
    window->showModeless();
    QVERIFY(window->close());
    QVERIFY(main.isVisible());
    QTRY_VERIFY(window.isNull());
}

void TestProgressWindow::keys_data()
{
    QTest::addColumn<bool>("afterRun");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("closes");
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
        {"Space", Qt::Key_Space, Qt::NoModifier},
        {"Escape", Qt::Key_Escape, Qt::NoModifier},
    };
    // Each key gets two rows, one after a run and one without, and the expected result differs
    // only by the mark.
    for (const auto& k : keys) {
        QTest::newRow(qPrintable(QStringLiteral("%1 after the run").arg(k.name)))
            << true << int(k.key) << k.modifiers << true;
        QTest::newRow(qPrintable(QStringLiteral("%1 before the mark").arg(k.name)))
            << false << int(k.key) << k.modifiers << false;
    }
    // Only the plain keys may close the window: a different key, or a closing key held with Ctrl
    // or Alt, is ignored. The keypad modifier of Enter is no obstacle, as the table above shows.
    QTest::newRow("another key") << true << int(Qt::Key_A) << Qt::KeyboardModifiers() << false;
    QTest::newRow("Ctrl+Return") << true << int(Qt::Key_Return)
                                 << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("Alt+Escape") << true << int(Qt::Key_Escape)
                                << Qt::KeyboardModifiers(Qt::AltModifier) << false;
}

// After a run the window has the keyboard, and the three keys close it as the click does.
void TestProgressWindow::keys()
{
    QFETCH(bool, afterRun);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, closes);
    Run run(2);
    QVERIFY(run.sourcesMade);
    QPointer<pr> window;
    if (afterRun) {
        QCOMPARE(run.start(), 0);
        window = run.view.window();
        QVERIFY(window);
        // Activation arrives as an event after start() has returned, hence the wait.
        QTRY_VERIFY(window->isActiveWindow());
        // The label holds the focus for the window, one object with a name and a text.
        QCOMPARE(QApplication::focusWidget(), window->Label1());
    } else {
        // Shows the window without running anything, so it has no mark. The main window is hidden
        // by hand, as a run would do, to keep the visibility check below meaningful.
        run.view.show();
        run.main.hide();
        window = run.view.window();
        // No run has ended here to give the window the keyboard, so the test activates it itself.
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    // The key goes where a real one would, to the focused widget; the window itself is the
    // fallback when nothing holds the focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.data(),
                    Qt::Key(key), modifiers);
    QCOMPARE(run.main.isVisible(), closes);
    if (closes) {
        QTRY_VERIFY(window.isNull());
    } else {
        QCoreApplication::processEvents();
        QVERIFY(window && window->isVisible());
    }
}

void TestProgressWindow::accessiblePress_data()
{
    QTest::addColumn<bool>("afterRun");
    QTest::newRow("after the run") << true;
    QTest::newRow("before the mark") << false;
}

// Assistive technology can press the label, with the click's effect.
void TestProgressWindow::accessiblePress()
{
    QFETCH(bool, afterRun);
    Run run(1);
    QVERIFY(run.sourcesMade);
    if (afterRun) {
        QCOMPARE(run.start(), 0);
    } else {
        run.view.show();
        run.main.hide();
    }
    QPointer<pr> window = run.view.window();
    QVERIFY(window);
    // The interface belongs to the label. After a press that closes the window it must not be used
    // again, so the checks that follow look only at the windows.
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(window->Label1());
    QVERIFY(label);
    QCOMPARE(label->role(), QAccessible::ProgressBar);
    QAccessibleActionInterface* actions = label->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));

    actions->doAction(QAccessibleActionInterface::pressAction());
    // Without the mark the press is accepted but has no effect, the same rule as for a click.
    QCOMPARE(run.main.isVisible(), afterRun);
    if (afterRun) {
        QTRY_VERIFY(window.isNull());
    } else {
        QCoreApplication::processEvents();
        QVERIFY(window && window->isVisible());
    }
}

// The window has a name but no caption; the label is a progress indicator whose text reads on
// one line.
void TestProgressWindow::accessibleProgress()
{
    Run run(3);
    QVERIFY(run.sourcesMade);
    QCOMPARE(run.start(), 0);
    pr* window = run.view.window();
    QVERIFY(window);
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(window);
    QVERIFY(shown);
    QCOMPARE(shown->text(QAccessible::Name), QStringLiteral("Копирование файлов"));
    QVERIFY(window->windowTitle().isEmpty());

    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(window->Label1());
    QVERIFY(label);
    QCOMPARE(label->role(), QAccessible::ProgressBar);
    // The label's own text has CR LF between the two parts; for assistive technology it becomes a
    // single blank.
    const QString text = QStringLiteral("Выполнено 3 из 3 Ошибок - 0");
    // The accessible name follows the label's text with a delay, so it is awaited; the value text
    // is then compared directly.
    QTRY_COMPARE(label->text(QAccessible::Name), text);
    QCOMPARE(label->text(QAccessible::Value), text);
    QAccessibleValueInterface* value = label->valueInterface();
    QVERIFY(value);
    // The numbers come from the progress text: 3 rows done out of 3, on a scale that starts at 0.
    QCOMPARE(value->currentValue().toInt(), 3);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 3);
    QVERIFY(label->state().readOnly);

    // The focus the window takes is its label's: the one object that reports it.
    window->activateWindow();
    // The focus is requested for the window but must end up on the label, which reports it alone.
    window->setFocus();
    QTRY_VERIFY(window->Label1()->hasFocus());
    QVERIFY(label->state().focused);
    QVERIFY(!shown->state().focused);
}

namespace {

// The texts the label announces to assistive technology, with the time of each.
class Announcements : public QObject {
public:
    // One announcement: milliseconds since the clock was started, and the text that was set.
    struct Heard {
        qint64 at;
        QString text;
    };
    QList<Heard> heard;
    // Has to be started before the first announcement arrives, since an unstarted timer gives no
    // meaningful times.
    QElapsedTimer clock;

    // Setting a dynamic property sends this event to the object after the value has changed, so
    // reading the property here gives the new text.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "announcedText")
            heard.append({clock.elapsed(), watched->property("announcedText").toString()});
        return false;
    }
};

}  // namespace

// A run of many rows announces its progress at most once every 100 ms, and its last text.
void TestProgressWindow::progressAnnouncedAtMostEvery100ms()
{
    Run run(40);
    QVERIFY(run.sourcesMade);
    Announcements log;
    // Slows each row by 10 ms, so 40 rows take at least 400 ms: long enough for several
    // announcements, yet far fewer than one per row.
    run.fs.beforeCopy = [&](const QString&, const QString&) { QThread::msleep(10); };
    // Shown ahead of the run so that the label exists and can be listened to from the first row
    // on. The test relies on the run keeping this window.
    run.view.show();
    QAccessibleInterface* label =
        QAccessible::queryAccessibleInterface(run.view.window()->Label1());
    QVERIFY(label);
    run.view.window()->Label1()->installEventFilter(&log);
    log.clock.start();
    QCOMPARE(run.start(), 0);
    const qint64 ran = log.clock.elapsed();
    const QString last = QStringLiteral("Выполнено 40 из 40 Ошибок - 0");
    QTRY_COMPARE(label->text(QAccessible::Name), last);
    // Longer than the 100 ms interval, so an announcement still pending after the last text would
    // be heard and checked too.
    QTest::qWait(150);

    QVERIFY(!log.heard.isEmpty());
    QCOMPARE(log.heard.last().text, last);
    // Allows one text per full 100 ms and two more for the ends of the run. A run of 450 ms may
    // give 450 / 100 + 2 = 6 texts, not 40.
    QVERIFY2(log.heard.size() <= ran / 100 + 2,
             qPrintable(QStringLiteral("%1 texts in %2 ms").arg(log.heard.size()).arg(ran)));
    // The total alone would let a burst pass, so each gap is checked too, with one millisecond of
    // tolerance.
    for (qsizetype i = 1; i < log.heard.size(); ++i)
        QVERIFY2(log.heard[i].at - log.heard[i - 1].at >= 99, qPrintable(log.heard[i].text));
}

void TestProgressWindow::runShowsProgressOnScreen()
{
    Run run(3);
    QVERIFY(run.sourcesMade);
    PaintLog log;
    QStringList seen;
    run.fs.beforeCopy = [&](const QString&, const QString&) {
        pr* window = run.view.window();
        // A failing check inside the hook returns from the hook only: the failure is recorded, but
        // the run goes on.
        QVERIFY(window && window->isVisible() && window->windowHandle()->isExposed());
        QVERIFY(!run.main.isVisible());
        // Installed at the first row, when the window already exists, so the earlier paints of the
        // initial text are not in the log.
        if (seen.isEmpty())
            window->Label1()->installEventFilter(&log);
        seen.append(window->Label1()->text());
    };

    QCOMPARE(run.start(), 0);

    // The hook runs before a row is copied, so the first entry is still the initial text and the
    // text of the last row is missing; the paint log supplies that one.
    QCOMPARE(seen,
             QStringList(
                 {"Process", "Выполнено 1 из 3\r\nОшибок - 0", "Выполнено 2 из 3\r\nОшибок - 0"}));
    // Each progress text was painted before the next row began.
    QCOMPARE(log.texts,
             QStringList({"Выполнено 1 из 3\r\nОшибок - 0", "Выполнено 2 из 3\r\nОшибок - 0",
                          "Выполнено 3 из 3\r\nОшибок - 0"}));
    pr* window = run.view.window();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->Tag(), QStringLiteral("13"));
    QCOMPARE(window->Label1()->toolTip(), kHint);
    QVERIFY(!run.main.isVisible());
    // The progress text alone would not prove that anything was copied.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(QFile(run.bat2.row(i)).exists(), true);

    ::click(window->Label1());
    QVERIFY(run.main.isVisible());
    QTRY_VERIFY(!run.view.window());
}

// With no rows there is no progress text to set, so the initial text stays, yet the window is
// marked and can be closed as after any other run.
void TestProgressWindow::emptyPlanMarksAtOnce()
{
    Run run(0);
    QVERIFY(run.sourcesMade);
    QCOMPARE(run.start(), 0);
    pr* window = run.view.window();
    QVERIFY(window && window->isVisible());
    QVERIFY(!run.main.isVisible());
    QCOMPARE(window->Label1()->text(), QStringLiteral("Process"));
    QCOMPARE(window->Tag(), QStringLiteral("13"));
    QCOMPARE(window->Label1()->toolTip(), kHint);
    QVERIFY(QFileInfo(run.folCon).isDir());  // created by the run
    ::click(window->Label1());
    QVERIFY(run.main.isVisible());
}

// Nothing is handled while rows are copied; a click made meanwhile closes the window
// as soon as events are processed again.
void TestProgressWindow::clickDuringRunHandledAfterIt()
{
    Run run(3);
    QVERIFY(run.sourcesMade);
    int row = 0;
    run.fs.beforeCopy = [&](const QString&, const QString&) {
        QLabel* label = run.view.window()->Label1();
        // Posted events wait in the queue until the event loop runs, and the queue takes ownership
        // of them. Press and release are posted only once, during the first row, when the window
        // has no mark yet.
        if (row++ == 0) {
            const QPointF at = label->rect().center();
            QCoreApplication::postEvent(label,
                                        new QMouseEvent(QEvent::MouseButtonPress, at,
                                                        label->mapToGlobal(at), Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(label,
                                        new QMouseEvent(QEvent::MouseButtonRelease, at,
                                                        label->mapToGlobal(at), Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
        } else {
            // Had the click been handled between rows, the window might be gone by now.
            QVERIFY(run.view.window());
        }
    };

    QCOMPARE(run.start(), 0);
    // Shows that the hook ran for every row, and so that its checks were made.
    QCOMPARE(row, 3);
    QVERIFY(run.view.window());
    QVERIFY(!run.main.isVisible());

    // The waiting click is handled only now. By this time the run has set the mark, so it closes
    // the window.
    QTRY_VERIFY(!run.view.window());
    QVERIFY(run.main.isVisible());
}

void TestProgressWindow::secondStartLoadsDesignState()
{
    Run run(2);
    QVERIFY(run.sourcesMade);
    QCOMPARE(run.start(), 0);
    // The first run leaves its files behind and its window is closed, so the second start must
    // create a new window and finds every destination taken.
    QPointer<pr> first = run.view.window();
    ::click(first->Label1());
    QTRY_VERIFY(first.isNull());

    bool checked = false;
    run.fs.beforeCopy = [&](const QString&, const QString&) {
        // Only the first row sees the window in its initial state; later rows already show
        // progress.
        if (checked)
            return;
        checked = true;
        pr* window = run.view.window();
        QVERIFY(window);
        QCOMPARE(window->Label1()->text(), QStringLiteral("Process"));
        QVERIFY(window->Tag().isEmpty());
        QVERIFY(window->Label1()->toolTip().isEmpty());
    };
    QCOMPARE(run.start(), 2);  // every destination is there now
    // Without this the test could pass although the hook, and the checks in it, had not run.
    QVERIFY(checked);
    // Failed rows count as done as well, so both numbers reach 2.
    QCOMPARE(run.view.window()->Label1()->text(), QStringLiteral("Выполнено 2 из 2\r\nОшибок - 2"));
}

// Should the window be destroyed under the run, the run still ends normally.
void TestProgressWindow::windowGoneDuringRun()
{
    Run run(3);
    QVERIFY(run.sourcesMade);
    run.fs.beforeCopy = [&](const QString&, const QString&) {
        // The window goes before the first row is copied; for the later rows view.window() is null
        // and the hook does nothing.
        if (pr* window = run.view.window()) {
            window->close();
            delete window;
        }
    };
    // The result is still 0: losing the window is not counted as a failed row.
    QCOMPARE(run.start(), 0);
    QVERIFY(!run.view.window());
    QVERIFY(run.main.isVisible());  // closing it by other means brought the main window back
}

QTEST_MAIN(TestProgressWindow)
#include "test_progress_window.moc"
