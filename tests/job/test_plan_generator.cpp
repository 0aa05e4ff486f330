/*
 * Checks how PlanGenerator gives each source row a random, unrepeated number and turns it into a
 * destination row, then how list extents and twips are converted to pixels. A Fixture joins the
 * generator to in-memory lists, fakes and either a clock-seeded or a scripted random source. Tests
 * of the drawing call RndZ, while those that also look at the pointer and the extent call Funct.
 * One test starts this same program again as a child process, so main has a branch that prints a
 * plan instead of running the tests.
 */
#include "fake_busy_pointer.h"
#include "fake_event_pump.h"
#include "fixed_list_metrics.h"
#include "scripted_random.h"
#include "string_plan_list.h"

#include "job/list_extent.h"
#include "job/plan_generator.h"
#include "platform/clock_random_source.h"
#include "platform/rounding.h"
#include "platform/sys_error.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <cstdio>
#include <cstring>

namespace {

StringPlanList sourceRows(int n)
{
    QStringList rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i)
        rows.append(QStringLiteral("/in/file%1.dat").arg(i));
    return StringPlanList(rows);
}

// A generator over in-memory lists, with its services at hand.
struct Fixture {
    // A scripted source is held by reference, so it must outlive the fixture; without one the
    // fixture's own clock source is used.
    explicit Fixture(int n, RandomSource* scripted = nullptr)
        : bat1(sourceRows(n)), random(scripted ? *scripted : clock)
    {}
    StringPlanList bat1, bat2;
    QString folder = QStringLiteral("/out");
    QString extension = QStringLiteral("jpg");
    // Must stay ahead of random, which may refer to it: members are built in declaration order.
    ClockRandomSource clock;
    RandomSource& random;
    FakeEventPump events;
    FakeBusyPointer pointer;
    FixedListMetrics metrics;
    // The source folder text is empty here, and the plans come out all the same.
    PlanWindow window {bat1, bat2, [] { return QString(); }, [this] { return folder; },
                       [this] { return extension; }};
    PlanGenerator generator {window, {random, events, pointer, metrics}};
};

// A wall clock that never moves, at a moment anyone could guess.
struct FrozenClock {
    // Both functions give the same moment: the ticks are the seconds times 1,000,000,000.
    static std::time_t seconds() { return 1'767'225'600; }
    static std::uint64_t ticks() { return 1'767'225'600'000'000'000ULL; }
};

// Parent and child share this constant, so the argument sent is the one main looks for.
constexpr char kFrozenPlanArgument[] = "--frozen-clock-plan";

// The plan of a folder of 50 files made with the clock held still, as one run of the program
// would make it: printed by a process of its own.
int printFrozenClockPlan()
{
    BasicClockRandomSource<FrozenClock> random;
    Fixture f(50, &random);
    f.generator.RndZ();
    // The rows are joined without a final newline, so 50 rows give 49 newlines, the count the
    // parent checks.
    std::fputs(f.bat2.rows().join(u'\n').toUtf8().constData(), stdout);
    return 0;
}

// A new process carries over no generator state from an earlier plan, so two results can differ
// only through what the source takes in besides this clock. A child that fails or takes over 30
// seconds gives an empty array.
QByteArray frozenClockPlan()
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kFrozenPlanArgument)});
    if (!child.waitForFinished(30000) || child.exitCode() != 0)
        return {};
    return child.readAllStandardOutput();
}

}  // namespace

class TestPlanGenerator : public QObject {
    Q_OBJECT

private slots:
    void destinationRow_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("row");
        QTest::newRow("zero") << "/out" << 0 << "jpg"
                              << "/out/0000.jpg";
        QTest::newRow("one digit") << "/out" << 7 << "jpg"
                                   << "/out/0007.jpg";
        QTest::newRow("two digits") << "/out" << 42 << "png"
                                    << "/out/0042.png";
        QTest::newRow("four digits") << "/out" << 9999 << "jpg"
                                     << "/out/9999.jpg";
        // The folder text is joined as it stands, with a separator added even after "/", and the
        // extension gets its dot even if it begins with one.
        QTest::newRow("folder ending in separator") << "/" << 3 << "jpg"
                                                    << "//0003.jpg";
        QTest::newRow("extension as typed") << "/out" << 1 << ". a b"
                                            << "/out/0001.. a b";
        QTest::newRow("cyrillic") << "/выход" << 12 << "фото"
                                  << "/выход/0012.фото";
    }
    void destinationRow()
    {
        QFETCH(QString, folder);
        QFETCH(int, number);
        QFETCH(QString, extension);
        QFETCH(QString, row);
        QCOMPARE(PlanGenerator::destinationRow(folder, number, extension), row);
    }

    // The limit is the width of the number: 9999 fills the four digits and 10000 is refused rather
    // than written with five.
    void fiveDigitsFail()
    {
        try {
            PlanGenerator::destinationRow("/out", 10000, "jpg");
            QFAIL("no failure");
        } catch (const SysError& e) {
            QCOMPARE(e.number(), ErrorNumber::InvalidArgument);
        }
    }

    // The number is r * (count - 1), rounded with halves going to the even neighbour. For 0.75 and
    // 3 rows that is 1.5, so 2; for 0.25 it is 0.5, so 0. The top row gives 0.9999999 * 9999,
    // about 9998.999, so 9999.
    void numberRoundsHalfToEven_data()
    {
        QTest::addColumn<double>("r");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("number");
        QTest::newRow("one row") << 0.999 << 1 << 0;
        QTest::newRow("0.5 of 1 -> 0") << 0.5 << 2 << 0;
        QTest::newRow("1.5 -> 2") << 0.5 << 4 << 2;
        QTest::newRow("0.5 of 2 -> 0") << 0.25 << 3 << 0;
        QTest::newRow("1.5 of 2 -> 2") << 0.75 << 3 << 2;
        QTest::newRow("below half") << 0.2 << 3 << 0;
        QTest::newRow("top") << 0.9999999 << 10000 << 9999;
    }
    void numberRoundsHalfToEven()
    {
        QFETCH(double, r);
        QFETCH(int, count);
        QFETCH(int, number);
        QCOMPARE(PlanGenerator::numberFor(r, count), number);
    }

    void everyNumberOnce_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("0") << 0;
        QTest::newRow("1") << 1;
        QTest::newRow("2") << 2;
        // The largest list whose numbers, 0 to 9999, all fit four digits.
        QTest::newRow("10000") << 10000;
    }
    void everyNumberOnce()
    {
        QFETCH(int, n);
        Fixture f(n);
        f.generator.Funct();
        QCOMPARE(f.bat2.count(), n);
        QSet<int> numbers;
        for (const QString& row : f.bat2.rows()) {
            // "/out/" is 5 characters, the number 4 and ".jpg" 4, 13 in all, so the number sits at
            // position 5.
            QVERIFY2(row.size() == 13 && row.startsWith("/out/") && row.endsWith(".jpg"),
                     qPrintable(row));
            bool ok = false;
            numbers.insert(row.mid(5, 4).toInt(&ok));
            QVERIFY(ok);
        }
        // n distinct values that include 0 to n - 1 leave no room for a repeat or a gap.
        QCOMPARE(numbers.size(), n);
        for (int k = 0; k < n; ++k)
            QVERIFY(numbers.contains(k));
        // Events are processed once for each row, which lets the window respond during a long
        // plan.
        QCOMPARE(f.events.calls, n);
        // The inner parentheses keep the macro from splitting the list at its comma.
        QCOMPARE(f.pointer.changes, (QList<bool> {true, false}));
        // The extent rule ran: 0 for an empty plan.
        QCOMPARE(f.bat2.horizontalExtent(), n == 0 ? 0 : 14 * 7);
    }

    // Knowing when a plan was made is not enough to make it again.
    void plansWithClockHeldStillDiffer()
    {
        const QByteArray first = frozenClockPlan();
        const QByteArray second = frozenClockPlan();
        // This also rejects a failed child: its empty output has no newlines, so a missing plan
        // cannot pass for a different one.
        QCOMPARE(first.count('\n'), 49);
        QCOMPARE(second.count('\n'), 49);
        QVERIFY2(first != second, first.constData());
    }

    void takenNumbersAreDrawnAgain()
    {
        // 0.0 -> 0, 0.0 again (taken), 0.9 -> 2, 0.5 -> 1
        ScriptedRandom random({0.0, 0.0, 0.9, 0.5});
        Fixture f(3, &random);
        f.generator.RndZ();
        QCOMPARE(f.bat2.rows(), (QStringList {"/out/0000.jpg", "/out/0002.jpg", "/out/0001.jpg"}));
        // Three rows took four draws, since the repeated 0 used one up without adding a row.
        QCOMPARE(random.draws, 4);
    }

    // Events run between rows, so the texts may change while a plan is being made. The first row
    // is written before the first change, the second sees one "x" and the third two, so the texts
    // must not be read once and kept.
    void textsAreReadForEveryRow()
    {
        // With three rows these give 0, 0.5 * 2 = 1 and 1.98, rounded to 2, with no repeats.
        ScriptedRandom random({0.0, 0.5, 0.99});
        Fixture f(3, &random);
        f.events.onProcess = [&] {
            f.folder += QLatin1Char('x');
            f.extension = QStringLiteral("png");
        };
        f.generator.RndZ();
        QCOMPARE(f.bat2.rows(),
                 (QStringList {"/out/0000.jpg", "/outx/0001.png", "/outxx/0002.png"}));
    }

    void moreThanTenThousandRowsFailPartWay()
    {
        Fixture f(10001);
        // No real extent is negative, so finding -5 afterwards shows that the failure skipped the
        // extent step.
        f.bat2.setHorizontalExtent(-5);
        try {
            f.generator.Funct();
            QFAIL("no failure");
        } catch (const SysError& e) {
            QCOMPARE(e.number(), ErrorNumber::InvalidArgument);
        }
        QVERIFY(f.bat2.count() < 10001);
        // The pointer is restored even though the failure leaves Funct as an exception.
        QVERIFY(!f.pointer.busy);
        QCOMPARE(f.bat2.horizontalExtent(), -5);  // extent rule not applied
        // The rows added before the failure stay, and none is repeated.
        QCOMPARE(QSet<QString>(f.bat2.rows().begin(), f.bat2.rows().end()).size(), f.bat2.count());
    }

    // One space is added to the widest row before measuring, so "a" gives 2 * 7 = 14 pixels. An
    // empty list gives 0, not the width of a space.
    void extentFollowsWidestRow()
    {
        // 7 px per character at 15 twips per pixel: "abc " is 28 px.
        FixedListMetrics metrics;
        StringPlanList list({"ab", "abc", "a"});
        QCOMPARE(listExtentPixels(list, metrics), 28);
        StringPlanList shorter({"a"});
        QCOMPARE(listExtentPixels(shorter, metrics), 14);
        StringPlanList empty;
        applyListExtent(empty, metrics);
        QCOMPARE(empty.horizontalExtent(), 0);
    }

    void extentRoundsHalfToEven_data()
    {
        QTest::addColumn<double>("charWidth");
        QTest::addColumn<double>("twipsPerPixel");
        QTest::addColumn<int>("pixels");
        // "ab " at 2.5 px per char = 7.5 px, at 12 twips per pixel: 90 twips -> 7.5 px -> 8.
        QTest::newRow("half up to even") << 2.5 << 12.0 << 8;
        // 5.5 px per char * 3 = 16.5 px, 16.5 * 10 = 165 twips -> 16.5 px -> 16
        QTest::newRow("half down to even") << 5.5 << 10.0 << 16;
        // 1.01 * 3 = 3.03 px, * 15 = 45.45 -> 45 twips -> 3 px
        QTest::newRow("twips rounded first") << 1.01 << 15.0 << 3;
    }
    // The width goes from pixels to whole twips and then back to pixels, with a rounding at each
    // step.
    void extentRoundsHalfToEven()
    {
        QFETCH(double, charWidth);
        QFETCH(double, twipsPerPixel);
        QFETCH(int, pixels);
        FixedListMetrics metrics(charWidth, twipsPerPixel);
        QCOMPARE(listExtentPixels(StringPlanList({"ab"}), metrics), pixels);
    }

    // The two conversions of twips to pixels: by twips per pixel (the main window, the list
    // extent) and by dots per inch (the progress window). Where the exact value is a half,
    // floating point decides, and at some dpi the two come out apart.
    void twipsToPixelsForms_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("twips");
        QTest::addColumn<int>("byTwipsPerPixel");
        QTest::addColumn<int>("byDpi");
        QTest::newRow("96 dpi") << 96.0 << 6255 << 417 << 417;
        QTest::newRow("120 dpi, 1.5 to even") << 120.0 << 18 << 2 << 2;
        QTest::newRow("120 dpi") << 120.0 << 3540 << 295 << 295;
        // The exact value is 120 * 78 / 1440 = 6.5, whose even neighbour is 6. But 1440 / 78 has
        // no exact binary form, and dividing by it gives 7. At 120 dpi the divisor is exactly 12,
        // so both forms agree.
        QTest::newRow("78 dpi, 6.5") << 78.0 << 120 << 7 << 6;
        QTest::newRow("66 dpi, 60.5") << 66.0 << 1320 << 61 << 60;
        // Here the two differ the other way: 61.5 should go to the even 62, but the inexact
        // divisor brings it to 61.
        QTest::newRow("82 dpi, 61.5") << 82.0 << 1080 << 61 << 62;
    }
    void twipsToPixelsForms()
    {
        QFETCH(double, dpi);
        QFETCH(int, twips);
        QFETCH(int, byTwipsPerPixel);
        QFETCH(int, byDpi);
        QCOMPARE(twipsToPixels(twips, 1440.0 / dpi), byTwipsPerPixel);
        QCOMPARE(twipsToPixelsAtDpi(twips, dpi), byDpi);
    }
};

int main(int argc, char** argv)
{
    // Handled before QTest sees the arguments, as it would not know this one. QTEST_GUILESS_MAIN
    // would leave no place for the branch.
    if (argc == 2 && std::strcmp(argv[1], kFrozenPlanArgument) == 0)
        return printFrozenClockPlan();
    // Must exist before the tests run, because frozenClockPlan asks it for the program's path and
    // uses QProcess.
    QCoreApplication app(argc, argv);
    TestPlanGenerator test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_plan_generator.moc"
