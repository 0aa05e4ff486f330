// Handle tables: the 32-bit numbers that stand for system objects.
#include "dialogs/handle_table.h"

#include <QSet>
#include <QString>
#include <QTest>

class TestHandleTable : public QObject {
    Q_OBJECT

private slots:
    void issueResolveRelease()
    {
        HandleTable<QString> table(0x20000);
        const qint32 a = table.issue(QStringLiteral("a"));
        const qint32 b = table.issue(QStringLiteral("b"));
        QVERIFY(a >= 0x20000);
        QVERIFY(a != b);
        QCOMPARE(*table.resolve(a), QStringLiteral("a"));
        QCOMPARE(*table.resolve(b), QStringLiteral("b"));
        // Zero and a number that was never issued both resolve to null.
        QCOMPARE(table.resolve(0), nullptr);
        QCOMPARE(table.resolve(12345), nullptr);

        QVERIFY(table.release(a));
        // A second release reports false and must not disturb the other entry, so the size below
        // is still 1.
        QVERIFY(!table.release(a));
        QCOMPARE(table.resolve(a), nullptr);
        QCOMPARE(table.size(), 1);
        // A released number is not handed out again at once.
        QVERIFY(table.issue(QStringLiteral("c")) != a);
    }

    void neverZeroOrNegativeAcrossTheWrap()
    {
        // Only three positive numbers are left from here: 2147483645, 2147483646 and 2147483647.
        // Six different ones therefore force the table to wrap, and the checks in the loop show
        // that it skips zero and negative values and repeats nothing still in use.
        HandleTable<int> table(std::numeric_limits<qint32>::max() - 2);
        QSet<qint32> seen;
        for (int i = 0; i < 6; ++i) {
            const qint32 h = table.issue(i);
            QVERIFY(h > 0);
            QVERIFY(!seen.contains(h));
            seen.insert(h);
        }
        QCOMPARE(table.size(), 6);
    }
};

QTEST_GUILESS_MAIN(TestHandleTable)
#include "test_handle_table.moc"
