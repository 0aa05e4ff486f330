// The font dialog's translations without a window: the font it starts on, and the confirmed
// font and colour written back into the records.
#include "desktop/print/font_dialog_translation.h"

#include <QApplication>
#include <QTest>

#include <clocale>
#include <cstring>

using namespace FontDialogTranslation;

// Checks the two directions of the font dialog's translation on plain records, with no dialog
// shown. initialFont turns the flags, size and height of a record into the font to start on, and
// writeAnswer puts a chosen font and colour back into both records. The table-driven tests take
// their rows from the matching _data methods, and every test builds fresh records, so their order
// does not matter. Two smaller tests cover a face name too long for its field and the list of text
// colours.
class TestFontDialogTranslation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { std::setlocale(LC_ALL, "C.UTF-8"); }

    void startingFont_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<qint32>("pointSize");  // tenths
        QTest::addColumn<qint32>("height");
        QTest::addColumn<qreal>("points");  // -1: the toolkit's own font
        QTest::addColumn<bool>("underline");
        const quint32 init = ChooseFontFlag::InitToLogFontStruct;
        const quint32 effects = ChooseFontFlag::Effects;
        QTest::newRow("not from the record: the toolkit's font")
            << effects << 150 << -20 << -1.0 << false;
        // The two sizes disagree on purpose: 125 tenths is 12.5 points, while a height of -40 at
        // 96 dpi would be 30. The size in tenths has to win.
        QTest::newRow("size in tenths of a point")
            << (init | effects) << 125 << -40 << 12.5 << true;
        // With a size of 0 the height decides: 20 pixels * 72 / 96 dpi = 15 points.
        QTest::newRow("no size: the height in pixels")
            << (init | effects) << 0 << -20 << 15.0 << true;
        QTest::newRow("no effects: no underline") << init << 120 << 0 << 12.0 << false;
    }

    void startingFont()
    {
        QFETCH(quint32, flags);
        QFETCH(qint32, pointSize);
        QFETCH(qint32, height);
        QFETCH(qreal, points);
        ChooseFontRecord record;
        record.Flags = flags;
        record.iPointSize = pointSize;
        LogFontRecord font;
        font.lfHeight = height;
        // Set in every row, so a row that expects no underline proves that the flags suppressed
        // it.
        font.lfUnderline = 1;
        std::memcpy(font.lfFaceName.data(), "Liberation Sans", 15);
        const QFont initial = initialFont(record, font, 96);
        // Without InitToLogFontStruct the whole font must be the application's, so neither the
        // size of 150 nor the height of -20 may leak in.
        if (points < 0) {
            QCOMPARE(initial, QApplication::font());
            return;
        }
        QCOMPARE(initial.pointSizeF(), points);
        QTEST(initial.underline(), "underline");
    }

    void answerWritten_data()
    {
        QTest::addColumn<bool>("effects");
        QTest::addColumn<qreal>("points");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<qreal>("dpi");
        QTest::addColumn<qint32>("lfHeight");
        QTest::addColumn<qint32>("iPointSize");
        QTest::addColumn<quint16>("nFontType");
        QTest::addColumn<quint8>("lfUnderline");
        QTest::addColumn<qint32>("rgbColors");
        QTest::newRow("regular, effects: the colour chosen")
            << true << 12.0 << int(QFont::Normal) << false << 96.0 << -16 << 120 << quint16(0x2400)
            << quint8(1) << 0x00FF0000;
        // The height is the negated, rounded pixel size: 12.5 * 120 / 72 = 20.83 gives -21.
        // Without effects the colour stays at the 0x80 set beforehand, and underline is written as
        // 0 although the chosen font has it.
        QTest::newRow("bold italic at 120 dpi, no effects: the colour as given")
            << false << 12.5 << int(QFont::Bold) << true << 120.0 << -21 << 125 << quint16(0x2300)
            << quint8(0) << 0x00000080;
        // The type carries the bold bit 0x100, yet lfWeight must still hold the exact demi-bold
        // weight. The height is 10 * 96 / 72 = 13.33, rounded to -13.
        QTest::newRow("demi-bold counts as bold")
            << true << 10.0 << int(QFont::DemiBold) << false << 96.0 << -13 << 100
            << quint16(0x2100) << quint8(1) << 0x00FF0000;
    }

    void answerWritten()
    {
        QFETCH(bool, effects);
        QFETCH(qreal, points);
        QFETCH(int, weight);
        QFETCH(bool, italic);
        QFETCH(qreal, dpi);
        ChooseFontRecord record;
        record.Flags = effects ? ChooseFontFlag::Effects : 0;
        record.rgbColors = 0x00000080;
        LogFontRecord font;
        // A leftover width must be reset to 0, or it would distort the newly chosen face.
        font.lfWidth = 7;
        QFont chosen(QStringLiteral("Liberation Mono"));
        chosen.setPointSizeF(points);
        chosen.setWeight(QFont::Weight(weight));
        chosen.setItalic(italic);
        chosen.setUnderline(true);
        chosen.setStrikeOut(true);
        writeAnswer(record, font, chosen, dpi, 0x00FF0000);
        QTEST(font.lfHeight, "lfHeight");
        QCOMPARE(font.lfWidth, 0);
        QCOMPARE(font.lfWeight, weight);
        QCOMPARE(font.lfItalic, quint8(italic ? 1 : 0));
        QTEST(font.lfUnderline, "lfUnderline");
        QCOMPARE(font.lfStrikeOut, font.lfUnderline);
        QCOMPARE(faceNameOf(font), QByteArray("Liberation Mono"));
        QTEST(record.iPointSize, "iPointSize");
        QTEST(record.nFontType, "nFontType");
        QTEST(record.rgbColors, "rgbColors");
    }

    void longFaceCut()
    {
        ChooseFontRecord record;
        LogFontRecord font;
        // Each letter takes two bytes in UTF-8, so the name is 80 bytes long. Fifteen letters make
        // 30 bytes; the cut must not leave half of a sixteenth.
        QFont chosen(QString(40, u'Ж'));
        chosen.setPointSize(10);
        writeAnswer(record, font, chosen, 96, 0);
        QCOMPARE(faceNameOf(font), QString(15, u'Ж').toUtf8());  // 30 bytes and the NUL
    }

    void colours()
    {
        const QList<TextColour>& list = textColours();
        QCOMPARE(list.size(), 16);
        QCOMPARE(list.first().value, 0x000000);
        QCOMPARE(list.last().value, 0xFFFFFF);
    }
};

QTEST_MAIN(TestFontDialogTranslation)
#include "test_font_dialog_translation.moc"
