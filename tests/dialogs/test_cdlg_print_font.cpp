// ShowFont and ShowPrinter against the fake font and print system (real memory blocks).
#include "cdlg_test_access.h"
#include "dialogs/cdlg.h"
#include "fake_dialogs.h"
#include "platform/sys_error.h"

#include <QTest>

#include <clocale>
#include <cstring>
#include <memory>

using Printer = FakePrintFontSystem::Printer;

namespace {

// Title the warning box must carry when the current printer cannot be read; printerUnreadable
// compares it whole, with the closing full stop.
const QString kPrinterBoxTitle = QStringLiteral("Ошибка доступа к принтеру.");

// Takes the whole array rather than stopping at the first NUL, so a comparison also covers the
// padding and the spare byte after the 32 of the field.
QByteArray faceBytes(const LogFontRecord& font)
{
    return QByteArray(font.lfFaceName.data(), qsizetype(font.lfFaceName.size()));
}

// Plays the dialog writing a chosen face. At most 31 bytes are copied into the cleared array, so a
// NUL follows the name; a longer one is cut by bytes, without regard to characters.
void setFace(LogFontRecord& font, const QByteArray& face)
{
    // The record still holds the name ShowFont put there. Without this, the end of a longer old
    // name would show behind a shorter new one.
    font.lfFaceName.fill('\0');
    std::memcpy(font.lfFaceName.data(), face.constData(),
                std::size_t(std::min<qsizetype>(face.size(), 31)));
}

// The font properties, to tell whether a call changed any of them.
struct FontState {
    QString name;
    qint32 size;
    bool bold, italic, underline, strikeThru;
    qint32 rgb;
    // Reads through the public getters and keeps copies, so a snapshot taken before a call does
    // not follow later changes to the dialog object.
    static FontState of(const Cdlg& d)
    {
        return {d.FontName(),  d.FontSize(),   d.Bold(),     d.Italic(),
                d.Underline(), d.StrikeThru(), d.RGBResult()};
    }
    // The defaulted comparison covers all the members, so a property added to the struct and to
    // of() is compared without further work here.
    bool operator==(const FontState&) const = default;
};

// The short default driver and port are the same "D" and "P" that confirmWith puts into its
// answer. Settings not given here keep the fake's defaults; the tests count on copies, duplex and
// orientation starting at 1.
Printer printer(const QString& device, const QString& driver = QStringLiteral("D"),
                const QString& port = QStringLiteral("P"))
{
    Printer p;
    p.device = device;
    p.driver = driver;
    p.port = port;
    return p;
}

// A device-mode answer for the chosen printer, name NUL-padded as the dialog returns it.
DevModeRecord answer(const QByteArray& device, qint16 copies, qint16 duplex, qint16 orientation)
{
    DevModeRecord mode;
    // Up to 32 bytes are taken, the full width of the field. A 32-byte name therefore leaves no
    // NUL, which is the case printerNameUnreadable needs.
    std::memcpy(mode.dmDeviceName, device.constData(),
                std::size_t(std::min<qsizetype>(device.size(), 32)));
    mode.dmSize = kDevModeSize;
    // Announces the three settings filled in below. Note the argument order: answer("Lab", 3, 2,
    // 1) means 3 copies, duplex 2, orientation 1.
    mode.dmFields = DevModeField::Orientation | DevModeField::Copies | DevModeField::Duplex;
    mode.dmCopies = copies;
    mode.dmDuplex = duplex;
    mode.dmOrientation = orientation;
    return mode;
}

// Reads two bytes in the machine's own order. memcpy avoids an unaligned access; nothing checks
// the offset, so it must leave two bytes inside the block.
quint16 u16At(const QByteArray& bytes, int offset)
{
    quint16 v;
    std::memcpy(&v, bytes.constData() + offset, 2);
    return v;
}

// Same as u16At for four bytes: the offset must be at most the block size less 4.
quint32 u32At(const QByteArray& bytes, int offset)
{
    quint32 v;
    std::memcpy(&v, bytes.constData() + offset, 4);
    return v;
}

}  // namespace

// Each test sets properties on the Cdlg, scripts the fake's answers through its callbacks and
// failure switches, makes one Show call and then checks three things: the records the fake kept,
// the properties afterwards, and that nothing is left allocated. Without a callback the fake
// cancels the dialog.
class TestCdlgPrintFont : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeDialogs> fakes;
    // Works on the system handed out by fakes, so fakes has to be created first.
    std::unique_ptr<Cdlg> dlg;

    // Looks the fake up anew at every use, because init() replaces it. A reference taken from here
    // is good for the current test row and no longer.
    FakePrintFontSystem& sys() { return fakes->printFont; }

    // The print dialog answers with this device mode: in a new block in place of the given
    // ones (freed), or written into the given block.
    void confirmWith(const DevModeRecord& mode, bool newBlocks = true)
    {
        // The callback runs later, inside ShowPrinter, when the caller's temporary record is gone,
        // so the mode is captured by value.
        sys().onPrintDlg = [this, mode, newBlocks](PrintDlgRecord& record) {
            if (newBlocks) {
                // The blocks ShowPrinter allocated are gone after this. It has to take the handles
                // back from the record when it reads and frees the answer; handles remembered from
                // before the dialog would be stale.
                sys().globalFree(record.hDevMode);
                sys().globalFree(record.hDevNames);
                record.hDevMode = sys().newBlock(&mode, kDevModeSize);
                const DevNamesRecord names =
                    makeDevNames("D", QByteArray(mode.dmDeviceName), "P", '\0');
                record.hDevNames = sys().newBlock(&names, kDevNamesSize);
            } else {
                // The device-names block is left alone here and still names the printer that was
                // current before. A row that expects another printer to be selected this way shows
                // that the choice is read from the device mode.
                std::memcpy(sys().memory.lock(record.hDevMode), &mode, kDevModeSize);
                sys().memory.unlock(record.hDevMode);
            }
            // Any nonzero result means confirmed. This 1 is also what printerConfirmed expects to
            // find as the last result.
            return 1;
        };
    }

    // To be called after the Show call, when blocks, contexts and fonts must all have been given
    // back. A failing QCOMPARE leaves just this helper, not the calling test, but the test is
    // already marked as failed.
    void expectNoLeak()
    {
        QCOMPARE(sys().memory.liveCount(), 0);
        QCOMPARE(sys().freedWhileLocked, 0);
        QCOMPARE(sys().liveDeviceContexts(), 0);
        QCOMPARE(sys().liveFonts(), 0);
    }

private slots:
    // Face names are converted to narrow bytes by the C locale. The expected bytes in the rows are
    // UTF-8, so the locale has to be fixed before the first test.
    void initTestCase() { std::setlocale(LC_ALL, "C.UTF-8"); }

    // QTest runs this before every test function and every data row, so printers, callbacks,
    // recorded calls and dialog properties do not carry over from one row to the next.
    void init()
    {
        fakes = std::make_unique<FakeDialogs>();
        dlg = std::make_unique<Cdlg>(fakes->system());
    }

    // ---- ShowFont ----

    void fontRecord_data()
    {
        QTest::addColumn<qint32>("size");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<bool>("strike");
        QTest::addColumn<QString>("name");
        // The height is size x 1.3 rounded to a whole number, with an exact half going to the even
        // neighbour: 12 gives 15.6 and so 16.
        QTest::addColumn<qint32>("lfHeight");
        // Tenths of a point, size x 10.
        QTest::addColumn<qint32>("iPointSize");
        // 700 for bold, and 0 rather than a regular weight when not bold.
        QTest::addColumn<qint32>("lfWeight");
        QTest::addColumn<QByteArray>("face");  // the 33 bytes: 32 of the field and the spare one

        // Pads with NULs to the full 33 bytes, so a row also fails on rubbish left behind the
        // name. The names must not be longer than that.
        const auto face = [](const QByteArray& name) {
            return name + QByteArray(33 - name.size(), '\0');
        };
        QTest::newRow("10, plain")
            << 10 << false << false << false << false << "Arial" << 13 << 100 << 0 << face("Arial");
        QTest::newRow("12, bold") << 12 << true << false << false << false << "Times New Roman"
                                  << 16 << 120 << 700 << face("Times New Roman");
        // 15 x 1.3 is 19.5, which goes up to the even 20. Rounding halves upwards would give the
        // same, so the next row is needed to tell the two apart.
        QTest::newRow("15, half to even")
            << 15 << false << true << true << true << "Arial" << 20 << 150 << 0 << face("Arial");
        // 25 x 1.3 is 32.5, which goes down to the even 32; rounding halves upwards would give 33.
        QTest::newRow("25, half to even down")
            << 25 << false << false << false << false << "Arial" << 32 << 250 << 0 << face("Arial");
        QTest::newRow("empty name: one NUL")
            << 12 << false << false << false << false << "" << 16 << 120 << 0 << face("");
        const QByteArray name32(32, 'N');
        // The name fills the 32 bytes of the field completely. The 33rd byte must still be NUL, so
        // the name stays terminated.
        QTest::newRow("32 characters, NUL in the spare byte")
            << 12 << false << false << false << false << QString::fromLatin1(name32) << 16 << 120
            << 0 << face(name32);
        // Five letters take ten bytes in UTF-8, so the name is measured and padded by bytes. The
        // height is 9 x 1.3 = 11.7, rounded to 12.
        QTest::newRow("Cyrillic in narrow form")
            << 9 << false << false << false << false << "Шрифт" << 12 << 90 << 0
            << face(QStringLiteral("Шрифт").toUtf8());
    }
    // Checks what ShowFont hands to the dialog. No answer is scripted, so the call ends as a
    // cancel, and with CancelError not set it returns without an error. The fake keeps copies of
    // the records, which can be inspected afterwards.
    void fontRecord()
    {
        QFETCH(qint32, size);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(bool, underline);
        QFETCH(bool, strike);
        QFETCH(QString, name);
        dlg->sethOwner(0x10007);
        dlg->setFontSize(size);
        dlg->setBold(bold);
        dlg->setItalic(italic);
        dlg->setUnderline(underline);
        dlg->setStrikeThru(strike);
        dlg->setFontName(name);
        dlg->setRGBResult(0x00336699);
        dlg->setflags(-1);  // no effect on the font dialog
        const FontState before = FontState::of(*dlg);

        dlg->ShowFont();  // the fake cancels

        QCOMPARE(sys().fontDialogs.size(), 1);
        const ChooseFontRecord& cf = sys().fontDialogs.first().record;
        const LogFontRecord& lf = sys().fontDialogs.first().font;
        QTEST(lf.lfHeight, "lfHeight");
        QTEST(cf.iPointSize, "iPointSize");
        QTEST(lf.lfWeight, "lfWeight");
        QTEST(faceBytes(lf), "face");
        // Exactly 0 or 1 is expected, not just some nonzero value.
        QCOMPARE(lf.lfItalic, quint8(italic));
        QCOMPARE(lf.lfUnderline, quint8(underline));
        QCOMPARE(lf.lfStrikeOut, quint8(strike));
        // Joined with OR, the fields give 0 only if every one of them is 0. The same trick is used
        // for the groups below.
        QCOMPARE(lf.lfWidth | lf.lfEscapement | lf.lfOrientation, 0);
        QCOMPARE(lf.lfCharSet | lf.lfOutPrecision | lf.lfClipPrecision | lf.lfQuality |
                     lf.lfPitchAndFamily,
                 0);
        QCOMPARE(cf.lStructSize, 60u);
        QCOMPARE(cf.hwndOwner, 0x10007);
        // One device context is asked for, for the owner window, and expectNoLeak at the end
        // checks that it was given back.
        QCOMPARE(sys().contextOwners, QList<qint32> {0x10007});
        QVERIFY(cf.hDC != 0);
        QVERIFY(cf.lpLogFont != nullptr);
        // The value is the same in all rows although the flags property was set to -1, so none of
        // its bits get through.
        QCOMPARE(cf.Flags, 0x141u);
        QCOMPARE(cf.nFontType, quint16(0x2000));
        QCOMPARE(cf.rgbColors, 0x00336699);
        QCOMPARE(cf.lCustData | cf.lpfnHook | cf.lpTemplateName | cf.hInstance | cf.lpszStyle, 0);
        QCOMPARE(cf.nSizeMin | cf.nSizeMax, 0);
        QVERIFY(FontState::of(*dlg) == before);
        expectNoLeak();
    }

    // Input that cannot be put into the records must be refused before anything is acquired or
    // shown.
    void fontRefusedBeforeDialog_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint32>("size");
        QTest::addColumn<int>("error");
        // One byte more than the 32 the field holds.
        QTest::newRow("33 ASCII") << QString(33, QLatin1Char('a')) << 12
                                  << ErrorNumber::SubscriptOutOfRange;
        // The limit counts narrow bytes, not characters: in UTF-8 this letter takes two bytes, and
        // 17 x 2 = 34 is over 32.
        QTest::newRow("17 Cyrillic: 34 narrow bytes")
            << QString(17, QChar(0x0416)) << 12 << ErrorNumber::SubscriptOutOfRange;
        // The height (size x 1.3) and the tenths of a point no longer fit 32 bits.
        QTest::newRow("height overflows") << "Arial" << 2000000000 << ErrorNumber::Overflow;
        // Here the height still fits, 300000000 x 1.3 = 390000000, but the tenths, 3000000000,
        // exceed the largest 32-bit value, 2147483647. The row above already fails on the height,
        // 2600000000.
        QTest::newRow("tenths overflow") << "Arial" << 300000000 << ErrorNumber::Overflow;
    }
    void fontRefusedBeforeDialog()
    {
        QFETCH(QString, name);
        QFETCH(qint32, size);
        dlg->setFontName(name);
        dlg->setFontSize(size);
        // Would confirm the choice if the dialog were reached, so a ShowFont that checks too late
        // does not get off with a harmless cancel.
        sys().onChooseFont = [](ChooseFontRecord&, LogFontRecord&) { return 1; };
        const FontState before = FontState::of(*dlg);
        try {
            dlg->ShowFont();
            QFAIL("no error");
        } catch (const SysError& e) {
            QTEST(e.number(), "error");
        }
        QVERIFY(sys().fontDialogs.isEmpty());
        // Not even a device context was requested, so the failure path has nothing to release.
        QVERIFY(sys().contextOwners.isEmpty());
        QVERIFY(FontState::of(*dlg) == before);
    }

    // In a single-byte Cyrillic code set a Cyrillic name of 32 characters fits, and the face
    // name comes back from that code set.
    void fontNamesInCp1251()
    {
        // setlocale returns null and leaves the locale as it was when the wanted one is missing,
        // so skipping needs no restoring.
        if (!std::setlocale(LC_ALL, "ru_RU.CP1251"))
            QSKIP("the ru_RU.CP1251 locale is not generated here");
        // In UTF-8, 17 of these letters are already too many. Here each takes one byte, so 32 fill
        // the field exactly.
        const QString name(32, QChar(0x0416));
        dlg->setFontName(name);
        dlg->setFontSize(12);
        sys().onChooseFont = [](ChooseFontRecord& cf, LogFontRecord&) {
            cf.iPointSize = 120;
            return 1;
        };
        // Bytes in the same code set. They are not valid UTF-8, so a conversion that ignored the
        // locale would not give the expected name.
        sys().resolveFace = [](const QByteArray&) {
            return QByteArray("\xD8\xF0\xE8\xF4\xF2"); /* Шрифт */
        };
        dlg->ShowFont();
        // Restored before the checks, because a failing QCOMPARE returns at once and would leave
        // the later tests in the wrong code set.
        std::setlocale(LC_ALL, "C.UTF-8");
        QCOMPARE(faceBytes(sys().fontDialogs.first().font), QByteArray(32, '\xC6') + '\0');
        QCOMPARE(dlg->FontName(), QStringLiteral("Шрифт"));
    }

    void fontConfirmed_data()
    {
        QTest::addColumn<qint32>("pointSize");
        QTest::addColumn<quint16>("fontType");
        QTest::addColumn<qint32>("weight");
        QTest::addColumn<qint32>("fontSize");
        QTest::addColumn<bool>("bold");
        // Tenths are cut, not rounded: 125 gives 12. Bold follows the font type, so it is set in
        // spite of weight 400.
        QTest::newRow("12.5 points, bold type, weight 400")
            << 125 << quint16(FontType::Screen | FontType::Bold) << 400 << 12 << true;
        // 129 also gives 12, where rounding would give 13. Weight 700 without the bold type does
        // not make the font bold.
        QTest::newRow("12.9 points, regular type, weight 700")
            << 129 << quint16(FontType::Screen | FontType::Regular) << 700 << 12 << false;
        QTest::newRow("13 points") << 130 << quint16(FontType::Screen) << 0 << 13 << false;
    }
    // The starting properties differ from the answers, so a property that ShowFont forgets to
    // store shows up.
    void fontConfirmed()
    {
        QFETCH(qint32, pointSize);
        QFETCH(quint16, fontType);
        QFETCH(qint32, weight);
        dlg->setFontName(QStringLiteral("Arial"));
        dlg->setFontSize(10);
        dlg->setUnderline(true);
        dlg->setRGBResult(0x111111);
        sys().onChooseFont = [=](ChooseFontRecord& cf, LogFontRecord& lf) {
            lf.lfItalic = 1;
            lf.lfUnderline = 0;
            // Any nonzero value counts as set; StrikeThru must come out as plain true.
            lf.lfStrikeOut = 7;
            lf.lfWeight = weight;
            setFace(lf, "Times New Roman");
            cf.iPointSize = pointSize;
            cf.rgbColors = 0x00FF0000;
            cf.nFontType = fontType;
            return 1;
        };
        // Answers the chosen face with a different one, as a system does that substitutes fonts. A
        // ShowFont that stored the chosen name unasked would fail below.
        sys().resolveFace = [](const QByteArray& face) {
            return face == "Times New Roman" ? QByteArray("Liberation Serif") : face;
        };

        dlg->ShowFont();

        QTEST(dlg->FontSize(), "fontSize");
        QTEST(dlg->Bold(), "bold");
        QCOMPARE(dlg->Italic(), true);
        QCOMPARE(dlg->Underline(), false);
        QCOMPARE(dlg->StrikeThru(), true);
        QCOMPARE(dlg->RGBResult(), 0x00FF0000);
        // The name the system reports for a font made from the choice, not the one chosen.
        QCOMPARE(sys().fontsMade.size(), 1);
        // The font is made from the record as the dialog left it, so the weight is used here even
        // though Bold ignores it.
        QCOMPARE(sys().fontsMade.first().lfWeight, weight);
        QCOMPARE(dlg->FontName(), QStringLiteral("Liberation Serif"));
        // The length of "Liberation Serif", 10 + 1 + 5 = 16: the last result is that of reading
        // the face name, no longer the dialog's 1.
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 16);
        expectNoLeak();
    }

    void fontFaceFailures_data()
    {
        QTest::addColumn<bool>("failCreate");
        QTest::addColumn<qint32>("faceResult");  // -1: the fake reports the real face
        QTest::addColumn<QString>("fontName");
        QTest::addColumn<qint32>("lastResult");
        // Without a font no face is read, so the last result is still the dialog's 5 and the name
        // set before the call remains.
        QTest::newRow("font cannot be made: name kept") << true << -1 << "Arial" << 5;
        // A face length of 0 is taken as an empty name and replaces "Arial"; the last result
        // becomes that 0.
        QTest::newRow("face cannot be read: name empty") << false << 0 << "" << 0;
    }
    void fontFaceFailures()
    {
        QFETCH(bool, failCreate);
        QFETCH(qint32, faceResult);
        dlg->setFontName(QStringLiteral("Arial"));
        dlg->setFontSize(10);
        sys().onChooseFont = [](ChooseFontRecord& cf, LogFontRecord&) {
            cf.iPointSize = 200;
            // A value other than 1, so that the last result shows which call it came from. It also
            // shows that confirmation means nonzero, not exactly 1.
            return 5;
        };
        sys().failCreateFont = failCreate;
        if (faceResult >= 0)
            sys().textFaceResult = [faceResult] { return faceResult; };

        dlg->ShowFont();

        QCOMPARE(dlg->FontSize(), 20);  // the answers before the font are stored
        QTEST(dlg->FontName(), "fontName");
        QTEST(CdlgTestAccess::lastResult(*dlg), "lastResult");
        expectNoLeak();
    }

    void fontCancel_data()
    {
        QTest::addColumn<bool>("cancelError");
        QTest::newRow("CancelError False") << false;
        QTest::newRow("CancelError True") << true;
    }
    // A cancelled dialog must leave no trace whatever it wrote into the records. CancelError just
    // decides whether the caller also gets an error.
    void fontCancel()
    {
        QFETCH(bool, cancelError);
        dlg->setCancelError(cancelError);
        dlg->setFontName(QStringLiteral("Arial"));
        dlg->setFontSize(11);
        dlg->setBold(true);
        dlg->setRGBResult(0x123456);
        const FontState before = FontState::of(*dlg);
        // The dialog scribbles on the records and still reports no choice.
        sys().onChooseFont = [](ChooseFontRecord& cf, LogFontRecord& lf) {
            cf.iPointSize = 990;
            cf.rgbColors = 1;
            cf.nFontType = 0;
            lf.lfItalic = 1;
            return 0;
        };
        bool raised = false;
        try {
            dlg->ShowFont();
        } catch (const SysError& e) {
            raised = true;
            QCOMPARE(e.number(), ErrorNumber::CancelError);
        }
        QCOMPARE(raised, cancelError);
        QVERIFY(FontState::of(*dlg) == before);
        // The result is checked before the answer is used: no font is made to look up a face name.
        QVERIFY(sys().fontsMade.isEmpty());
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 0);
        expectNoLeak();
    }

    // ---- ShowPrinter ----

    void printerRecord_data()
    {
        // The rows together fix which bits of the property reach the dialog: expected is flags &
        // 0x1C0FFF, that is bits 0 to 11 and 18 to 20.
        QTest::addColumn<qint32>("flags");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("all bits") << qint32(0xFFFFFFFF) << 0x1C0FFFu;
        // Bits 12 to 17 lie in the gap of that mask, so nothing is left.
        QTest::newRow("hook and template bits only") << 0x3F000 << 0u;
        QTest::newRow("return context") << 0x100 << 0x100u;
        QTest::newRow("bit 21 and up") << 0x7FE00000 << 0u;
    }
    void printerRecord()
    {
        QFETCH(qint32, flags);
        sys().printers = {printer(QStringLiteral("Office"))};
        sys().current = 0;
        dlg->sethOwner(0x10009);
        dlg->setflags(flags);

        dlg->ShowPrinter();  // the fake cancels

        QCOMPARE(sys().printDialogs.size(), 1);
        const PrintDlgRecord& pd = sys().printDialogs.first().record;
        QTEST(pd.Flags, "expected");
        QCOMPARE(pd.lStructSize, 66u);
        QCOMPARE(pd.hwndOwner, 0x10009);
        QVERIFY(pd.hDevMode != 0);
        QVERIFY(pd.hDevNames != 0);
        QCOMPARE(pd.nFromPage | pd.nToPage | pd.nMinPage | pd.nMaxPage | pd.nCopies, 0);
        QCOMPARE(pd.hInstance | pd.lCustData | pd.lpfnPrintHook | pd.lpfnSetupHook, 0);
        QCOMPARE(pd.lpPrintTemplateName | pd.lpSetupTemplateName | pd.hPrintTemplate |
                     pd.hSetupTemplate,
                 0);
        QCOMPARE(dlg->hOwner(), 0x10009);
        expectNoLeak();
    }

    // Checks the layout byte by byte: four 16-bit words, then driver, device and port, each ended
    // by a NUL. The words give the starts from the beginning of the block: "W" at 8, "ABCD" at 8 +
    // 2 = 10, "LPT1:" at 10 + 5 = 15.
    void deviceNamesBlock()
    {
        sys().printers = {
            printer(QStringLiteral("ABCD"), QStringLiteral("W"), QStringLiteral("LPT1:"))};
        sys().current = 0;
        dlg->ShowPrinter();

        const FakePrintFontSystem::PrintDialog& given = sys().printDialogs.first();
        QCOMPARE(given.devNamesBlockSize, 108);
        const QByteArray& b = given.devNames;
        QCOMPARE(u16At(b, 0), quint16(8));
        QCOMPARE(u16At(b, 2), quint16(10));
        QCOMPARE(u16At(b, 4), quint16(15));
        QCOMPARE(u16At(b, 6), quint16(0));
        // The length is given because the text contains NULs; without it the array would end after
        // "W".
        QCOMPARE(b.mid(8, 13), QByteArray("W\0ABCD\0LPT1:\0", 13));
        // The names end at 15 + 6 = 21, and the other 108 - 21 = 87 bytes are spaces, not NULs.
        QCOMPARE(b.mid(21), QByteArray(87, ' '));
        expectNoLeak();
    }

    void deviceNamesTooLong()
    {
        // Longer names than the 100-byte area holds go whole in a longer block of its layout.
        sys().printers = {printer(QString(40, QLatin1Char('V')), QString(50, QLatin1Char('R')),
                                  QString(30, QLatin1Char('O')))};
        sys().current = 0;
        dlg->ShowPrinter();
        const QByteArray& b = sys().printDialogs.first().devNames;
        // With their NULs the names need 51 + 41 + 31 = 123 bytes, more than the 100 of the usual
        // area. The block is then exactly as long as needed, 131 bytes, with no padding.
        QCOMPARE(b.size(), 8 + 51 + 41 + 31);
        QCOMPARE(u16At(b, 0), quint16(8));
        QCOMPARE(u16At(b, 2), quint16(8 + 50 + 1));
        QCOMPARE(u16At(b, 4), quint16(8 + 50 + 1 + 40 + 1));
        QCOMPARE(b.mid(8, 51), QByteArray(50, 'R') + '\0');
        QCOMPARE(b.mid(59, 41), QByteArray(40, 'V') + '\0');
        QCOMPARE(b.mid(100), QByteArray(30, 'O') + '\0');
        QCOMPARE(wholeDeviceNameOf(b), std::optional<QByteArray>(QByteArray(40, 'V')));
    }

    // Which device-names blocks hold the device name whole.
    void wholeDeviceName_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArray>("whole");  // empty: none
        QTest::newRow("short names in the record")
            << makeWholeDevNames("D", "Office", "P") << QByteArray("Office");
        // The names take 51 + 41 + 8 = 100 bytes and fill the area to its last byte. Nothing then
        // tells a complete set from a cut one, so no name is given, although this device name is
        // complete.
        const DevNamesRecord full =
            makeDevNames(QByteArray(50, 'd'), QByteArray(40, 'n'), QByteArray(7, 'p'), ' ');
        QTest::newRow("the record filled: maybe cut")
            << QByteArray(reinterpret_cast<const char*>(&full), kDevNamesSize) << QByteArray();
        QTest::newRow("a longer block")
            << makeWholeDevNames("D", QByteArray(111, 'n'), "P") << QByteArray(111, 'n');
        // The block is 8 + 2 + 112 + 2 = 124 bytes long. Dropping 3 removes the port with its NUL
        // and the NUL behind the device name, which now runs to the end of the block. At 121
        // bytes, leftJustified has nothing to pad.
        QByteArray unended = makeWholeDevNames("D", QByteArray(111, 'n'), "P");
        unended.truncate(unended.size() - 3);
        QTest::newRow("no NUL after the name") << unended.leftJustified(108, 'x') << QByteArray();
        QTest::newRow("too short for the record") << QByteArray(20, '\0') << QByteArray();
    }
    void wholeDeviceName()
    {
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, whole);
        const std::optional<QByteArray> name = wholeDeviceNameOf(block);
        // An empty column stands for no name at all, so a row cannot expect a name that is present
        // but empty.
        QCOMPARE(name.has_value(), !whole.isEmpty());
        if (name)
            QCOMPARE(*name, whole);
    }

    void deviceModeBlock_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("failDuplex");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<qint16>("duplex");
        // 14 letters and 18 spaces make 32: the field goes out filled with spaces and without a
        // NUL, unlike the NUL-padded name that comes back.
        QTest::newRow("short name padded with spaces")
            << "Office Printer" << false << QByteArray("Office Printer") + QByteArray(18, ' ')
            << qint16(3);
        QTest::newRow("long name cut to 32")
            << QString(40, QLatin1Char('x')) << false << QByteArray(32, 'x') << qint16(3);
        // A failed read of the duplex setting is tolerated, with 0 in its place and the dialog
        // still shown. A failed read of the orientation is not; see printerUnreadable.
        QTest::newRow("duplex unreadable: 0")
            << "Office" << true << QByteArray("Office") + QByteArray(26, ' ') << qint16(0);
    }
    void deviceModeBlock()
    {
        QFETCH(QString, device);
        QFETCH(bool, failDuplex);
        Printer p = printer(device);
        p.orientation = 2;
        p.duplex = 3;
        p.failDuplex = failDuplex;
        sys().printers = {p};
        sys().current = 0;

        dlg->ShowPrinter();

        QCOMPARE(sys().printDialogs.size(), 1);
        const FakePrintFontSystem::PrintDialog& given = sys().printDialogs.first();
        QCOMPARE(given.devModeBlockSize, 122);
        QByteArray b = given.devMode;
        QTEST(b.left(32), "name");
        QCOMPARE(u16At(b, 36), quint16(122));
        // The same value is expected in the row where duplex could not be read.
        QCOMPARE(u32At(b, 40), 0x1001u);
        QCOMPARE(u16At(b, 44), quint16(2));
        QTEST(qint16(u16At(b, 62)), "duplex");
        // Every other byte is zero.
        QByteArray rest = b;
        rest.replace(0, 32, QByteArray(32, '\0'));
        // The bytes checked above that can be nonzero, low byte first: 0x1001 takes up 40 and 41,
        // while orientation and duplex fit into one byte each, so their high bytes must be zero as
        // well.
        for (int offset : {36, 37, 40, 41, 44, 62})
            rest[offset] = '\0';
        QCOMPARE(rest, QByteArray(122, '\0'));
        expectNoLeak();
    }

    void unlockableBlocksStayZero()
    {
        sys().printers = {printer(QStringLiteral("Office"))};
        sys().current = 0;
        // Counted by allocation: the device mode is the first block, the device names the second.
        // Neither can be filled in, yet the dialog is still shown, with blocks that are zero
        // throughout.
        sys().failLockOfAllocation = {1, 2};
        dlg->ShowPrinter();
        const FakePrintFontSystem::PrintDialog& given = sys().printDialogs.first();
        QCOMPARE(given.devMode, QByteArray(122, '\0'));
        QCOMPARE(given.devNames, QByteArray(108, '\0'));
        expectNoLeak();
    }

    void printerUnreadable_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("failName");
        QTest::addColumn<bool>("failOrientation");
        QTest::addColumn<QString>("text");
        QTest::newRow("no printer installed")
            << -1 << false << false << FakePrintFontSystem::noPrinterText();
        QTest::newRow("device name unreadable") << 0 << true << false << "device name unreadable";
        QTest::newRow("orientation unreadable") << 0 << false << true << "orientation unreadable";
    }
    // These failures end in a warning box and a normal return. CancelError is set to show that
    // they are not treated as a cancel, which would raise an error.
    void printerUnreadable()
    {
        QFETCH(int, current);
        QFETCH(bool, failName);
        QFETCH(bool, failOrientation);
        Printer p = printer(QStringLiteral("Office"));
        p.failDeviceName = failName;
        p.failOrientation = failOrientation;
        if (current >= 0)
            sys().printers = {p};
        sys().current = current;
        dlg->setCancelError(true);
        dlg->sethOwner(0x10001);

        dlg->ShowPrinter();  // returns normally

        QCOMPARE(sys().boxes.shown.size(), 1);
        QTEST(sys().boxes.shown.first().text, "text");
        QCOMPARE(sys().boxes.shown.first().icon, MessageIcon::Warning);
        QCOMPARE(sys().boxes.shown.first().title, kPrinterBoxTitle);
        QVERIFY(sys().printDialogs.isEmpty());
        // The printer is read before any block is allocated, so this way out has nothing to free.
        QCOMPARE(sys().memory.allocatedCount(), 0);
        QCOMPARE(dlg->hOwner(), 0x10001);
        QVERIFY(sys().calls.isEmpty());
    }

    void printerConfirmed_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<int>("current");
        QTest::addColumn<QByteArray>("chosen");
        QTest::addColumn<bool>("newBlocks");
        // An empty walk means the chosen printer was taken to be the current one and the list was
        // not even read.
        QTest::addColumn<QStringList>("walk");  // the calls before the settings
        QTest::addColumn<int>("currentAfter");

        const QStringList two {QStringLiteral("Office"), QStringLiteral("Lab Printer")};
        QTest::newRow("another printer")
            << two << 0 << QByteArray("Lab Printer") << true
            << QStringList {"installedPrinters", "setCurrentPrinter 1"} << 1;
        QTest::newRow("another printer, answer in the given block")
            << two << 0 << QByteArray("Lab Printer") << false
            << QStringList {"installedPrinters", "setCurrentPrinter 1"} << 1;
        // Choosing the current printer again still goes through the list when its name has
        // lower-case letters. This does no harm, as the same printer is made current once more;
        // the next row shows the shortcut.
        QTest::newRow("same printer with lower case: walk")
            << two << 0 << QByteArray("Office") << true
            << QStringList {"installedPrinters", "setCurrentPrinter 0"} << 0;
        QTest::newRow("same printer all upper case: no walk")
            << QStringList {"OFFICE", "LAB"} << 0 << QByteArray("OFFICE") << true << QStringList {}
            << 0;
        // Case is ignored, and the walk does not stop at the first match: 1 is made current, then
        // 3, which stays.
        QTest::newRow("several matches: the last wins")
            << QStringList {"Office", "lab", "Other", "LAB"} << 0 << QByteArray("Lab") << true
            << QStringList {"installedPrinters", "setCurrentPrinter 1", "setCurrentPrinter 3"} << 3;
        // The walk finds nothing, and the settings go to the printer that is still current.
        QTest::newRow("no match: current stays")
            << two << 1 << QByteArray("Gone") << true << QStringList {"installedPrinters"} << 1;

        // Names longer than the 31 bytes and NUL of the field come back cut to it.
        const QString longName = QStringLiteral("Tallowick_Long_Queue_Name_For_The_Tests");
        // The answer is the first 31 bytes of the long name. An answer of just that length may
        // have been cut, so it also matches a printer whose name starts with it.
        QTest::newRow("long name cut by the dialog: the printer it starts")
            << QStringList {"Office", longName} << 0
            << QByteArray("Tallowick_Long_Queue_Name_For_T") << true
            << QStringList {"installedPrinters", "setCurrentPrinter 1"} << 1;
        QTest::newRow("long name, the current printer again")
            << QStringList {"Office", longName} << 1
            << QByteArray("Tallowick_Long_Queue_Name_For_T") << true
            << QStringList {"installedPrinters", "setCurrentPrinter 1"} << 1;
        // The cut answer is 7 x 2 + 1 + 8 x 2 = 31 bytes long, ending just between two letters.
        QTest::newRow("long name cut at a character boundary, in other letters")
            << QStringList {"Office", QStringLiteral("Принтер_бухгалтерии_на_втором_этаже")} << 0
            << QStringLiteral("Принтер_бухгалте").toUtf8() << true
            << QStringList {"installedPrinters", "setCurrentPrinter 1"} << 1;
        // Both long names start with these 31 bytes, so the answer does not tell which was meant.
        // Neither is selected, and the settings go to "Office".
        QTest::newRow("two long names cut alike: current stays")
            << QStringList {"Office", "Tallowick_Shared_Prefix_Long_Queue_A",
                            "Tallowick_Shared_Prefix_Long_Queue_B"}
            << 0 << QByteArray("Tallowick_Shared_Prefix_Long_Qu") << true
            << QStringList {"installedPrinters"} << 0;
        // Printer 2 starts with the answer too, but an exact match takes precedence, so it is not
        // made current after printer 1.
        QTest::newRow("a name that fills the field: the whole name wins")
            << QStringList {"Office", "Tallowick_Long_Queue_Name_For_T", longName} << 0
            << QByteArray("Tallowick_Long_Queue_Name_For_T") << true
            << QStringList {"installedPrinters", "setCurrentPrinter 1"} << 1;
        // At 14 bytes the answer was not cut, so it has to match a whole name.
        QTest::newRow("a shorter name is no prefix")
            << QStringList {"Office", longName} << 0 << QByteArray("Tallowick_Long") << true
            << QStringList {"installedPrinters"} << 0;
    }
    void printerConfirmed()
    {
        QFETCH(QStringList, installed);
        QFETCH(int, current);
        QFETCH(QByteArray, chosen);
        QFETCH(bool, newBlocks);
        QFETCH(QStringList, walk);
        for (const QString& name : installed)
            sys().printers.append(printer(name));
        sys().current = current;
        // If the confirmed answer were mistaken for a cancel, the call would now raise an error
        // instead of passing quietly.
        dlg->setCancelError(true);
        confirmWith(answer(chosen, 3, 2, 2), newBlocks);

        dlg->ShowPrinter();

        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 1);
        QTEST(sys().current, "currentAfter");
        // The order matters: the settings are made on whatever printer is current, so the
        // selection has to come first.
        QCOMPARE(sys().calls,
                 walk +
                     QStringList(
                         {"setPrinterCopies 3", "setPrinterDuplex 2", "setPrinterOrientation 2"}));
        const Printer& now = sys().printers.at(sys().current);
        QCOMPARE(now.copies, qint16(3));
        QCOMPARE(now.duplex, qint16(2));
        QCOMPARE(now.orientation, qint16(2));
        expectNoLeak();
    }

    void printerSettingFailuresIgnored_data()
    {
        QTest::addColumn<int>("failing");  // 0 copies, 1 duplex, 2 orientation
        QTest::newRow("copies") << 0;
        QTest::newRow("duplex") << 1;
        QTest::newRow("orientation") << 2;
    }
    void printerSettingFailuresIgnored()
    {
        QFETCH(int, failing);
        // All capitals, so the current printer is recognised without a walk and the recorded calls
        // are the three settings alone.
        Printer p = printer(QStringLiteral("OFFICE"));
        p.failSetCopies = failing == 0;
        p.failSetDuplex = failing == 1;
        p.failSetOrientation = failing == 2;
        sys().printers = {p};
        sys().current = 0;
        confirmWith(answer("OFFICE", 4, 3, 2));

        dlg->ShowPrinter();

        // The failing call is recorded like the others, and those after it are still made: one
        // refused setting does not keep the rest from being applied.
        QCOMPARE(
            sys().calls,
            (QStringList {"setPrinterCopies 4", "setPrinterDuplex 3", "setPrinterOrientation 2"}));
        const Printer& now = sys().printers.first();
        QCOMPARE(now.copies, failing == 0 ? qint16(1) : qint16(4));
        QCOMPARE(now.duplex, failing == 1 ? qint16(1) : qint16(3));
        QCOMPARE(now.orientation, failing == 2 ? qint16(1) : qint16(2));
        expectNoLeak();
    }

    void printerCancel_data()
    {
        QTest::addColumn<bool>("cancelError");
        QTest::newRow("CancelError False") << false;
        QTest::newRow("CancelError True") << true;
    }
    void printerCancel()
    {
        QFETCH(bool, cancelError);
        sys().printers = {printer(QStringLiteral("Office")), printer(QStringLiteral("Lab"))};
        sys().current = 0;
        dlg->setCancelError(cancelError);
        dlg->sethOwner(0x10005);
        // The dialog hands back new blocks and still reports no choice.
        sys().onPrintDlg = [this](PrintDlgRecord& record) {
            // Just the device mode is replaced; the device-names block stays the one given. After
            // a cancel, too, ShowPrinter has to free what the record holds now, or expectNoLeak
            // finds the new block.
            sys().globalFree(record.hDevMode);
            const DevModeRecord mode = answer("Lab", 2, 1, 1);
            record.hDevMode = sys().newBlock(&mode, kDevModeSize);
            return 0;
        };
        bool raised = false;
        try {
            dlg->ShowPrinter();
        } catch (const SysError& e) {
            raised = true;
            QCOMPARE(e.number(), ErrorNumber::CancelError);
        }
        QCOMPARE(raised, cancelError);
        QCOMPARE(sys().current, 0);
        QVERIFY(sys().calls.isEmpty());
        QCOMPARE(sys().printers.first().copies, qint16(1));
        QCOMPARE(dlg->hOwner(), 0x10005);
        QCOMPARE(CdlgTestAccess::lastResult(*dlg), 0);
        expectNoLeak();
    }

    // A chosen name that fills its field without a NUL, or an answer block that cannot be
    // read, gives no chosen name: the invalid-argument failure, with nothing changed and
    // nothing left allocated.
    void printerNameUnreadable_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<QByteArray>("chosen");
        QTest::addColumn<qint16>("orientation");
        QTest::addColumn<bool>("newBlocks");
        QTest::addColumn<QList<qint32>>("failLocks");
        // The second printer bears exactly the chosen name, so a reader that accepted 32 bytes
        // without a NUL would select it. The error therefore comes from the missing NUL and not
        // from a missing match.
        const QString full(32, QLatin1Char('L'));
        const QByteArray fullName(32, 'L');
        QTest::newRow("name without NUL in a new block")
            << full << fullName << qint16(1) << true << QList<qint32> {};
        QTest::newRow("name without NUL in the given block")
            << full << fullName << qint16(1) << false << QList<qint32> {};
        // Allocation 1 is the device-mode block, and the answer is written into it. ShowPrinter
        // cannot lock it, so a good name inside does not help.
        QTest::newRow("answer block unreadable") << QStringLiteral("Lab") << QByteArray("Lab")
                                                 << qint16(2) << false << QList<qint32> {1};
    }
    void printerNameUnreadable()
    {
        QFETCH(QString, second);
        QFETCH(QByteArray, chosen);
        QFETCH(qint16, orientation);
        QFETCH(bool, newBlocks);
        QFETCH(QList<qint32>, failLocks);
        sys().printers = {printer(QStringLiteral("Office")), printer(second)};
        sys().current = 0;
        sys().failLockOfAllocation = failLocks;
        confirmWith(answer(chosen, 2, 1, orientation), newBlocks);
        try {
            dlg->ShowPrinter();
            QFAIL("no error");
        } catch (const SysError& e) {
            QCOMPARE(e.number(), ErrorNumber::InvalidArgument);
        }
        // The error comes before the walk and the settings, so no printer has been touched.
        QCOMPARE(sys().current, 0);
        QVERIFY(sys().calls.isEmpty());
        expectNoLeak();
    }

    // The first two fail while the blocks are being prepared, before any dialog; the other two
    // fail when the choice is carried out, after one dialog.
    void printerFailuresRaised_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("dialogs");
        QTest::newRow("driver name unreadable") << 0 << 0;
        QTest::newRow("port unreadable") << 1 << 0;
        QTest::newRow("printer list unreadable") << 2 << 1;
        QTest::newRow("printer cannot be made current") << 3 << 1;
    }
    // Unlike an unreadable device name or orientation, these failures reach the caller as errors
    // and no box is shown. The blocks must be freed on this way out as well.
    void printerFailuresRaised()
    {
        QFETCH(int, which);
        Printer p = printer(QStringLiteral("Office"));
        p.failDriver = which == 0;
        p.failPort = which == 1;
        sys().printers = {p, printer(QStringLiteral("Lab"))};
        sys().current = 0;
        sys().failInstalledPrinters = which == 2;
        sys().failSetCurrentPrinter = which == 3;
        // Chooses the printer that is not current, as otherwise the list would not be needed and
        // cases 2 and 3 could not fail.
        confirmWith(answer("Lab", 2, 1, 1));
        bool raised = false;
        try {
            dlg->ShowPrinter();
        } catch (const SysError&) {
            raised = true;
        }
        QVERIFY(raised);
        QTEST(int(sys().printDialogs.size()), "dialogs");
        QCOMPARE(sys().current, 0);
        QVERIFY(sys().boxes.shown.isEmpty());
        expectNoLeak();
    }

    void returnedContextReleased()
    {
        sys().printers = {printer(QStringLiteral("OFFICE"))};
        sys().current = 0;
        dlg->sethOwner(0x10003);
        // This bit passes the mask, as printerRecord shows, and the fake answers with a printer
        // context below.
        dlg->setflags(0x100);
        const DevModeRecord mode = answer("OFFICE", 1, 1, 1);
        sys().onPrintDlg = [this, mode](PrintDlgRecord& record) {
            std::memcpy(sys().memory.lock(record.hDevMode), &mode, kDevModeSize);
            sys().memory.unlock(record.hDevMode);
            // The context now belongs to ShowPrinter, which has no use for it and must release it
            // exactly once. It must not end up in hOwner either.
            record.hDC = sys().newPrinterContext();
            return 1;
        };
        dlg->ShowPrinter();
        QCOMPARE(dlg->hOwner(), 0x10003);
        QCOMPARE(sys().printerContextsReleased, 1);
        expectNoLeak();
    }
};

// Needs no display: the main function made here creates a QCoreApplication, which is enough
// because the dialogs are fakes.
QTEST_GUILESS_MAIN(TestCdlgPrintFont)
#include "test_cdlg_print_font.moc"
