#include "ui/progress_window.h"

#include <QBackingStore>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>

namespace {

QString progress(int done, int count, int failures)
{
    return QStringLiteral("Выполнено %1 из %2\r\nОшибок - %3").arg(done).arg(count).arg(failures);
}

// What the window's surface shows of the label.
QImage shown(pr& window)
{
    const QRect r = window.Label1()->geometry();
    return window.screen()
        ->grabWindow(window.winId(), r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// As the copy run does it after a row: the text, then a repaint at once.
void setAndRepaint(pr& window, const QString& text)
{
    window.Label1()->setText(text);
    window.repaint(window.Label1()->geometry());
}

// The label painted in full with `text`, in a window of its own.
QImage paintedInFull(const QString& text)
{
    QWidget main;
    pr window(&main);
    window.Label1()->setText(text);
    window.showModeless();
    return shown(window);
}

}  // namespace

class TestProgressLabel : public QObject {
    Q_OBJECT

private slots:
    void updatesEndAsAFullPaint_data();
    void updatesEndAsAFullPaint();
    void unchangedPartsAreLeftAlone();
};

void TestProgressLabel::updatesEndAsAFullPaint_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("last digit") << QStringList {progress(1, 10, 0), progress(2, 10, 0)};
    QTest::newRow("a digit more") << QStringList {progress(9, 10, 0), progress(10, 10, 0)};
    QTest::newRow("failures gain a digit")
        << QStringList {progress(12, 20, 9), progress(13, 20, 10)};
    QTest::newRow("digits fewer") << QStringList {progress(100, 100, 10), progress(7, 100, 0)};
    QTest::newRow("every digit") << QStringList {progress(1999, 9999, 99),
                                                 progress(2000, 9999, 100)};
    QTest::newRow("the same text") << QStringList {progress(3, 5, 1), progress(3, 5, 1)};
    QTest::newRow("from the design text") << QStringList {pr::DesignText, progress(1, 3, 0)};
    QTest::newRow("to one line") << QStringList {progress(4, 5, 0), QStringLiteral("Выполнено")};
    QTest::newRow("to nothing") << QStringList {progress(4, 5, 0), QString()};
    QTest::newRow("through a text that wraps") << QStringList {
        progress(1, 2, 0), QStringLiteral("Выполнено очень длинная строка, которая не помещается"),
        progress(2, 2, 1)};
    QStringList run;
    for (int i = 1; i <= 120; ++i)
        run << progress(i, 120, i / 7);
    QTest::newRow("a run of 120 rows") << run;
}

// However the texts came one after the other, the label ends as a full paint of the last.
void TestProgressLabel::updatesEndAsAFullPaint()
{
    QFETCH(QStringList, texts);
    QWidget main;
    pr window(&main);
    window.showModeless();
    for (const QString& text : texts)
        setAndRepaint(window, text);

    QCOMPARE(shown(window), paintedInFull(texts.last()));
}

// A pixel of the surface that no changed piece reaches is not painted again, and the ones
// under the changed digit are.
void TestProgressLabel::unchangedPartsAreLeftAlone()
{
    QWidget main;
    pr window(&main);
    window.showModeless();
    setAndRepaint(window, progress(1, 10, 0));
    QPaintDevice* surface = window.backingStore()->paintDevice();
    QCOMPARE(surface->devType(), int(QInternal::Image));
    const QPoint corner = window.Label1()->geometry().topLeft();
    const QColor mark(1, 2, 3);
    {
        QPainter painter(surface);
        painter.fillRect(QRect(corner, QSize(1, 1)), mark);
    }
    const QImage before = shown(window);
    QCOMPARE(before.pixelColor(0, 0), mark);

    setAndRepaint(window, progress(2, 10, 0));

    const QImage now = shown(window);
    QVERIFY(now != before);
    QImage expected = paintedInFull(progress(2, 10, 0));
    expected.setPixelColor(0, 0, mark);
    QCOMPARE(now, expected);
}

QTEST_MAIN(TestProgressLabel)
#include "test_progress_label.moc"
