#include "platform/clock_random_source.h"
#include "platform/narrow_text.h"
#include "platform/sys_error.h"

#include <QTest>

#include <cerrno>
#include <clocale>

class TestPlatformBasics : public QObject {
    Q_OBJECT

private slots:
    void randomInRangeAndNeverRepeats()
    {
        ClockRandomSource random;
        double last = -1;
        int bins[10] = {};
        const int draws = 200000;
        for (int i = 0; i < draws; ++i) {
            const double r = random.next();
            QVERIFY(r >= 0.0 && r < 1.0);
            QVERIFY(r != last);
            last = r;
            ++bins[static_cast<int>(r * 10)];
        }
        // Uniform: chi-square over ten bins, far below what any real bias gives.
        double chi = 0;
        for (int count : bins)
            chi += (count - draws / 10.0) * (count - draws / 10.0) / (draws / 10.0);
        QVERIFY2(chi < 40, qPrintable(QString::number(chi)));
    }

    void twoSourcesStartedTogetherDiffer()
    {
        ClockRandomSource a, b;
        QVERIFY(a.next() != b.next());
    }

    void errnoMapping_data()
    {
        QTest::addColumn<int>("err");
        QTest::addColumn<int>("number");
        QTest::newRow("exists") << EEXIST << ErrorNumber::FileAlreadyExists;
        QTest::newRow("no entry") << ENOENT << ErrorNumber::PathNotFound;
        QTest::newRow("access") << EACCES << ErrorNumber::PermissionDenied;
        QTest::newRow("read-only") << EROFS << ErrorNumber::PermissionDenied;
        QTest::newRow("full") << ENOSPC << ErrorNumber::DiskFull;
        QTest::newRow("too long") << ENAMETOOLONG << ErrorNumber::BadFileName;
        QTest::newRow("other") << ELOOP << ErrorNumber::PathFileAccessError;
    }
    void errnoMapping()
    {
        QFETCH(int, err);
        QFETCH(int, number);
        const SysError e = SysError::fromErrno(err);
        QCOMPARE(e.number(), number);
        QVERIFY(e.description().startsWith(SysError::describe(number)));
    }

    void describedNumbers()
    {
        QCOMPARE(SysError(58).description(), QStringLiteral("File already exists"));
        QVERIFY(!SysError::describe(ErrorNumber::CancelError).isEmpty());
        QVERIFY(SysError::describe(12345).isEmpty());
    }

    void narrowTextUtf8()
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        const QString text = QStringLiteral("C:\\Папка с файлами\\ä.txt");
        QCOMPARE(NarrowText::encode(text), text.toUtf8());
        QCOMPARE(NarrowText::decode(text.toUtf8()), text);
    }

    void narrowTextCyrillicCodePage()
    {
        if (!std::setlocale(LC_ALL, "ru_RU.CP1251"))
            QSKIP("the ru_RU.CP1251 locale is not generated on this machine");
        const QByteArray bytes = NarrowText::encode(QStringLiteral("Привет ✓"));
        std::setlocale(LC_ALL, "C.UTF-8");
        // One byte per Cyrillic letter; what the code page lacks becomes '?'.
        QCOMPARE(bytes, QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2 ?"));
        std::setlocale(LC_ALL, "ru_RU.CP1251");
        QCOMPARE(NarrowText::decode("\xCF\xF0\xE8\xE2\xE5\xF2"), QStringLiteral("Привет"));
        std::setlocale(LC_ALL, "C.UTF-8");
    }
};

QTEST_GUILESS_MAIN(TestPlatformBasics)
#include "test_platform_basics.moc"
