// The print dialog's translations without a window or a printer: the record and the given
// blocks read as dialog settings, and the answer written into the new blocks and the record.
#include "desktop/print/print_dialog_translation.h"
#include "platform/nul_ended.h"

#include <QTest>

#include <clocale>
#include <cstring>

using namespace PrintDialogTranslation;

namespace {

// Checks the print dialog's translation in both directions on hand-made records, so no printer or
// window is needed. On the way in, settings reads the flags, the device mode and the device names
// into one Settings value, and printerNamed then matches a possibly shortened name against the
// installed printers. On the way out, an Answer goes through devMode and devNames into new blocks
// and through writeAnswer into the record. Both helpers at the top serve the inward tests: one
// builds a device mode with fixed settings, the other makes absent settings comparable.
DevModeRecord modeNamed(const QByteArray& name, quint32 fields)
{
    DevModeRecord mode;
    // The field is filled with spaces and gets no NUL, so the reader has to find the end of the
    // name by trimming.
    std::memset(mode.dmDeviceName, ' ', sizeof(mode.dmDeviceName));
    // The copy has no length check: a name passed in must not be longer than the field. The
    // longest one used here has 31 bytes.
    std::memcpy(mode.dmDeviceName, name.constData(), std::size_t(name.size()));
    // The settings below are filled in whatever this mask says, so a test can tell whether a value
    // without its field bit is ignored.
    mode.dmFields = fields;
    mode.dmOrientation = PrinterOrientation::Landscape;
    mode.dmDuplex = PrinterDuplex::ShortEdge;
    mode.dmCopies = 4;
    mode.dmCollate = 1;
    return mode;
}

// Makes an absent setting -1, so that one int column can express both cases. Zero could not serve
// as the mark, because it is a real value: portrait, no duplex or collate off.
int orNone(const auto& value)
{
    return value ? int(*value) : -1;
}

}  // namespace

class TestPrintDialogTranslation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { std::setlocale(LC_ALL, "C.UTF-8"); }

    void startingPoint_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<quint32>("fields");  // of the given device mode
        QTest::addColumn<bool>("haveMode");
        QTest::addColumn<bool>("haveNames");
        QTest::addColumn<QString>("printer");
        QTest::addColumn<int>("orientation");  // -1: the printer's own
        QTest::addColumn<int>("duplex");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("collate");
        const quint32 all = DevModeField::Orientation | DevModeField::Duplex |
            DevModeField::Copies | DevModeField::Collate;
        QTest::newRow("no blocks") << 0u << all << false << false << "" << -1 << -1 << -1 << -1;
        // The mode says "Office" and the names say "Lab": the device names win for the printer,
        // while the settings still come from the mode.
        QTest::newRow("the device names' printer, the mode's settings")
            << 0u << all << true << true << "Lab" << int(QPageLayout::Landscape)
            << int(QPrinter::DuplexShortSide) << 4 << 1;
        QTest::newRow("no names: the mode's name without its spaces")
            << 0u << all << true << false << "Office" << int(QPageLayout::Landscape)
            << int(QPrinter::DuplexShortSide) << 4 << 1;
        // Duplex, copies and collate hold values in the mode too, but without their bits they must
        // come back as absent.
        QTest::newRow("only the settings whose field bits are set")
            << 0u << quint32(DevModeField::Orientation) << true << true << "Lab"
            << int(QPageLayout::Landscape) << -1 << -1 << -1;
        // The printer's name is still read, but all four settings stay absent even though the mode
        // marks them as valid.
        QTest::newRow("the default printer: none of the given settings")
            << quint32(PrintDlgFlag::ReturnDefault) << all << true << true << "Lab" << -1 << -1
            << -1 << -1;
        // No mode is passed here, so the 1 can only come from the record's own Collate flag.
        QTest::newRow("the collate bit wins")
            << quint32(PrintDlgFlag::Collate) << quint32(DevModeField::Collate) << false << false
            << "" << -1 << -1 << -1 << 1;
    }

    void startingPoint()
    {
        QFETCH(quint32, flags);
        QFETCH(quint32, fields);
        QFETCH(bool, haveMode);
        QFETCH(bool, haveNames);
        PrintDlgRecord record;
        record.Flags = flags;
        const DevModeRecord mode = modeNamed("Office", fields);
        const DevNamesRecord names = makeDevNames("drv", "Lab", "port", ' ');
        // A null pointer stands for a block the caller did not give; both blocks are built in
        // every row, but passed on only where the row asks for them.
        const Settings s =
            settings(record, haveMode ? &mode : nullptr, haveNames ? &names : nullptr);
        QTEST(s.printer, "printer");
        QTEST(orNone(s.orientation), "orientation");
        QTEST(orNone(s.duplex), "duplex");
        QTEST(orNone(s.copies), "copies");
        QTEST(orNone(s.collate), "collate");
        QCOMPARE(s.returnDefault, bool(flags & PrintDlgFlag::ReturnDefault));
    }

    // A name that fills its record's room may be a longer one cut short: it stands for the one
    // installed printer it begins.
    void printerOfACutName_data()
    {
        QTest::addColumn<QByteArray>("device");  // in the device names; empty: only the mode's
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("printer");  // the installed printer it stands for
        // Longer than both blocks can hold: the rows below cut it to 97 bytes for the device names
        // and to 31 for the device mode.
        const QByteArray longName = "Q" + QByteArray(109, 'x');  // 110 bytes
        const QByteArray shared(40, 's');
        QTest::newRow("whole name") << QByteArray("Lab") << QByteArray() << "Lab";
        QTest::newRow("cut in the device names")
            << longName.left(97) << QByteArray() << QString::fromLatin1(longName);
        QTest::newRow("cut in the device mode")
            << QByteArray() << longName.left(31) << QString::fromLatin1(longName);
        // "La" does begin "Lab", but it leaves room in the block, so it is taken as a whole name
        // and matches no installed printer.
        QTest::newRow("a short name is no cut") << QByteArray("La") << QByteArray() << "";
        // The 31 bytes begin both 41-character names that end in 1 and 2. With no way to choose,
        // the result is empty rather than the first match.
        QTest::newRow("two printers begin so") << QByteArray() << shared.left(31) << "";
    }
    void printerOfACutName()
    {
        QFETCH(QByteArray, device);
        QFETCH(QByteArray, mode);
        const QStringList installed {"Lab", "Q" + QString(109, u'x'), QString(40, u's') + "1",
                                     QString(40, u's') + "2"};
        // Empty driver and port texts leave the device name the most room, which is what lets 97
        // bytes of it fit.
        const DevNamesRecord names = makeDevNames({}, device, {}, '\0');
        const DevModeRecord given = modeNamed(mode, 0);
        // An empty device column passes no device names at all, so the name is taken from the
        // mode. In the other rows the mode's name is only spaces and the device names decide.
        const Settings s = settings(PrintDlgRecord(), &given, device.isEmpty() ? nullptr : &names);
        QTEST(printerNamed(s.printer, s.printerMayBeCut, installed), "printer");
    }

    void dialogAskedFor_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<int>("range");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<bool>("pageRange");
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<bool>("setupForm");
        QTest::newRow("none") << 0u << int(QPrinter::AllPages) << true << true << true << false;
        QTest::newRow("selection")
            << 0x1u << int(QPrinter::Selection) << true << true << true << false;
        QTest::newRow("page numbers")
            << 0x2u << int(QPrinter::PageRange) << true << true << true << false;
        // 0x3 is both range bits, 0x1 and 0x2, set together; the result must be a selection, not a
        // page range.
        QTest::newRow("selection wins over page numbers")
            << 0x3u << int(QPrinter::Selection) << true << true << true << false;
        // These bits take the two choices out of the dialog's options, unlike 0x1 and 0x2, which
        // pick the range it starts on.
        QTest::newRow("no selection, no page numbers")
            << 0xCu << int(QPrinter::AllPages) << false << false << true << false;
        QTest::newRow("print to file disabled")
            << 0x80000u << int(QPrinter::AllPages) << true << true << false << false;
        // Hidden and disabled have the same effect on the settings: the print-to-file option is
        // left out.
        QTest::newRow("print to file hidden")
            << 0x100000u << int(QPrinter::AllPages) << true << true << false << false;
        QTest::newRow("setup form")
            << 0x40u << int(QPrinter::AllPages) << true << true << true << true;
    }

    void dialogAskedFor()
    {
        QFETCH(quint32, flags);
        PrintDlgRecord record;
        record.Flags = flags;
        // The pages are given in every row, so the rows without a page range show that they are
        // dropped.
        record.nFromPage = 2;
        record.nToPage = 5;
        record.nMinPage = 1;
        record.nMaxPage = 9;
        const Settings s = settings(record, nullptr, nullptr);
        QTEST(int(s.range), "range");
        QTEST(bool(s.options & QAbstractPrintDialog::PrintSelection), "selection");
        QTEST(bool(s.options & QAbstractPrintDialog::PrintPageRange), "pageRange");
        QTEST(bool(s.options & QAbstractPrintDialog::PrintToFile), "toFile");
        QVERIFY(s.options & QAbstractPrintDialog::PrintCollateCopies);
        QTEST(s.setupForm, "setupForm");
        // The from and to pages pass through only for a page range and are 0 otherwise, while the
        // minimum and maximum below are passed on in every row.
        QCOMPARE(s.fromPage, s.range == QPrinter::PageRange ? 2 : 0);
        QCOMPARE(s.toPage, s.range == QPrinter::PageRange ? 5 : 0);
        QCOMPARE(s.minPage, 1);
        QCOMPARE(s.maxPage, 9);
    }

    void answerBlocks_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QByteArray>("deviceName");  // dmDeviceName up to its NUL
        QTest::addColumn<int>("copies");
        QTest::addColumn<qint16>("dmCopies");
        QTest::newRow("short name") << "Lab" << QByteArray("Lab") << 3 << qint16(3);
        QTest::newRow("31 bytes: the whole name")
            << "Tallowick_Long_Queue_Name_For_T" << QByteArray("Tallowick_Long_Queue_Name_For_T")
            << 1 << qint16(1);
        QTest::newRow("longer: cut to 31 bytes")
            << "Tallowick_Long_Queue_Name_For_The_Tests"
            << QByteArray("Tallowick_Long_Queue_Name_For_T") << 1 << qint16(1);
        // The first word is 14 bytes, the underscore 1 and the eight letters after it 16, which
        // makes 31. The next letter needs two more bytes and is left out whole.
        QTest::newRow("cut at a character boundary")
            << "Принтер_бухгалтерии" << QStringLiteral("Принтер_бухгалте").toUtf8() << 1
            << qint16(1);
        // dmCopies is a signed 16-bit field, so 40000 is held at its maximum of 32767 instead of
        // wrapping to a negative number.
        QTest::newRow("copies above the field's range")
            << "Lab" << QByteArray("Lab") << 40000 << qint16(32767);
    }

    void answerBlocks()
    {
        QFETCH(QString, printer);
        QFETCH(QByteArray, deviceName);
        QFETCH(int, copies);
        Answer answer;
        answer.printer = printer;
        answer.driver = QStringLiteral("PDF");
        answer.port = QStringLiteral("cups-pdf:/");
        answer.orientation = QPageLayout::Landscape;
        answer.copies = copies;
        answer.duplex = QPrinter::DuplexLongSide;
        answer.collate = true;
        answer.formName = QStringLiteral("A4");
        const DevModeRecord mode = devMode(answer);
        QCOMPARE(bytesUpToNul(mode.dmDeviceName, sizeof(mode.dmDeviceName)), deviceName);
        QCOMPARE(mode.dmSize, quint16(kDevModeSize));
        // Compared for equality, so exactly these four bits may be set: the form name is filled in
        // below without a field bit to announce it.
        QCOMPARE(mode.dmFields,
                 quint32(DevModeField::Orientation | DevModeField::Copies | DevModeField::Duplex |
                         DevModeField::Collate));
        QCOMPARE(mode.dmOrientation, PrinterOrientation::Landscape);
        QCOMPARE(mode.dmDuplex, PrinterDuplex::LongEdge);
        QTEST(mode.dmCopies, "dmCopies");
        QCOMPARE(mode.dmCollate, qint16(1));
        QCOMPARE(bytesUpToNul(mode.dmFormName, sizeof(mode.dmFormName)), QByteArray("A4"));
        const DevNamesRecord names = devNames(answer);
        QCOMPARE(devNamesText(names, names.wDriverOffset), QByteArray("PDF"));
        // The full name is expected here even in the rows where dmDeviceName was cut; this block
        // is what keeps a long name recoverable.
        QCOMPARE(devNamesText(names, names.wDeviceOffset), printer.toUtf8());
        QCOMPARE(devNamesText(names, names.wOutputOffset), QByteArray("cups-pdf:/"));
    }

    void answerInTheRecord_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<bool>("collate");
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<quint32>("flags");
        QTest::newRow("all pages") << int(QPrinter::AllPages) << false << false << 0x100u;
        // Starting from 0x133, the page range bit 0x2 and the file bit 0x20 must be cleared, which
        // leaves 0x111.
        QTest::newRow("selection, collated")
            << int(QPrinter::Selection) << true << false << quint32(0x100 | 0x1 | 0x10);
        QTest::newRow("page range, to a file")
            << int(QPrinter::PageRange) << false << true << quint32(0x100 | 0x2 | 0x20);
    }

    void answerInTheRecord()
    {
        QFETCH(int, range);
        QFETCH(bool, collate);
        QFETCH(bool, toFile);
        // Every bit the answer controls starts out set, so a bit that is merely added and never
        // cleared would fail the first row, which expects 0x100 alone.
        PrintDlgRecord record;
        // The answer's bits replace the given ones; the others stay.
        record.Flags = 0x100 | 0x1 | 0x2 | 0x10 | 0x20;
        Answer answer;
        answer.range = QPrinter::PrintRange(range);
        answer.collate = collate;
        answer.toFile = toFile;
        answer.fromPage = 3;
        answer.toPage = 7;
        // Zero copies must be written as 1, the least a print job can have.
        answer.copies = 0;
        writeAnswer(record, answer);
        QTEST(record.Flags, "flags");
        // The pages are written whatever the range is, also for all pages and for a selection.
        QCOMPARE(record.nFromPage, quint16(3));
        QCOMPARE(record.nToPage, quint16(7));
        QCOMPARE(record.nCopies, quint16(1));
    }
};

// Only a core application is created, so the test runs without a display; a test added here must
// not need fonts or widgets.
QTEST_GUILESS_MAIN(TestPrintDialogTranslation)
#include "test_print_dialog_translation.moc"
