// The colour dialog's translations without a window: the record read as dialog settings and
// the chosen colour and custom colours written back.
#include "desktop/shell/color_dialog_translation.h"

#include <QTest>

using namespace ColorDialogTranslation;

class TestColorDialogTranslation : public QObject {
    Q_OBJECT

private slots:
    // In each row the low byte is red, the next green and the third blue. 0x00FF8040 therefore
    // reads as red 0x40, green 0x80, blue 0xFF. The fourth byte is dropped on reading and comes
    // back as zero, so 0x054C5638 returns as 0x004C5638.
    void colourValues_data()
    {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<quint32>("back");
        QTest::newRow("red is the low byte") << 0x000000FFu << QColor(255, 0, 0) << 0x000000FFu;
        QTest::newRow("blue the third") << 0x00FF8040u << QColor(0x40, 0x80, 0xFF) << 0x00FF8040u;
        QTest::newRow("the byte above blue is no colour")
            << 0x054C5638u << QColor(0x38, 0x56, 0x4C) << 0x004C5638u;
        QTest::newRow("a fresh custom entry is white")
            << 0xFFFFFFFFu << QColor(255, 255, 255) << 0x00FFFFFFu;
    }

    void colourValues()
    {
        QFETCH(quint32, value);
        QFETCH(QColor, color);
        QCOMPARE(colorOf(value), color);
        QTEST(valueOf(colorOf(value)), "back");
    }

    // Bit 0x1 takes the start colour from the record, and without it the start is black. Bit 0x2
    // opens the custom part at once, and 0x4 withholds the button for it. An open part is not
    // offered again, so 0x6 gives shown and not offered, just like 0x3.
    void settingsFromTheRecord_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QColor>("initial");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("offered");
        QTest::newRow("no bits: black, the custom part behind its button")
            << 0x0u << QColor(Qt::black) << false << true;
        QTest::newRow("the record's colour") << 0x1u << QColor(0x12, 0x34, 0x56) << false << true;
        QTest::newRow("custom part open") << 0x3u << QColor(0x12, 0x34, 0x56) << true << false;
        QTest::newRow("custom part never") << 0x4u << QColor(Qt::black) << false << false;
        QTest::newRow("open wins over never") << 0x6u << QColor(Qt::black) << true << false;
    }

    void settingsFromTheRecord()
    {
        QFETCH(quint32, flags);
        CustomColorTable table;
        table.fill(0xFFFFFFFF);
        // One entry differs from the white fill, so a shifted or reordered table would show at
        // index 3.
        table[3] = 0x000000FF;
        ChooseColorRecord record;
        record.Flags = flags;
        record.rgbResult = 0x00563412;
        record.lpCustColors = &table;
        const Settings s = settings(record);
        QTEST(s.initial, "initial");
        QTEST(s.customPartShown, "shown");
        QTEST(s.customPartOffered, "offered");
        QCOMPARE(s.custom.size(), 16);
        QCOMPARE(s.custom[3], QColor(255, 0, 0));
        QCOMPARE(s.custom[0], QColor(255, 255, 255));

        // Without a table the custom list is empty, not sixteen default colours.
        record.lpCustColors = nullptr;
        QVERIFY(ColorDialogTranslation::settings(record).custom.isEmpty());
    }

    void answerWritten()
    {
        CustomColorTable table;
        table.fill(0xFFFFFFFF);
        ChooseColorRecord record;
        record.lpCustColors = &table;
        // Two colours are given for sixteen entries, so just the first two are overwritten. The
        // chosen 0x65, 0x43, 0x21 is stored low byte first as 0x00214365.
        writeAnswer(record, QColor(0x65, 0x43, 0x21), {QColor(1, 2, 3), QColor(4, 5, 6)});
        QCOMPARE(record.rgbResult, 0x00214365u);
        QCOMPARE(table[0], 0x00030201u);
        QCOMPARE(table[1], 0x00060504u);
        QCOMPARE(table[2], 0xFFFFFFFFu);  // not given back: as it was

        // With no table to write to, the custom colours are dropped and the chosen colour is still
        // stored.
        record.lpCustColors = nullptr;
        writeAnswer(record, QColor(Qt::white), {QColor(1, 2, 3)});
        QCOMPARE(record.rgbResult, 0x00FFFFFFu);
    }
};

QTEST_GUILESS_MAIN(TestColorDialogTranslation)
#include "test_color_dialog_translation.moc"
