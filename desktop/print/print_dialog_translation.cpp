/*
 * Translates in both directions between the print dialog's plain records and Qt's print types. On
 * the way in, settings() folds the dialog record and its optional mode and names blocks into one
 * Settings value, and printerNamed() matches the name found there against the installed printers.
 * On the way out, devMode(), devNames() and writeAnswer() each turn the same Answer into one part
 * of the reply. No state is kept between calls, and writeAnswer() is the one that changes its
 * caller's record in place.
 */
#include "desktop/print/print_dialog_translation.h"

#include "desktop/print/qt_printers.h"
#include "platform/narrow_text.h"
#include "platform/nul_ended.h"

#include <algorithm>
#include <cstring>

namespace PrintDialogTranslation {

namespace {

template <std::size_t N>
void putText(char (&field)[N], const QString& text)
{
    // No NUL is written here, so the bytes after the copied text must already be zero. The cut at
    // N - 1 keeps the last byte of the field free for it.
    const QByteArray narrow = NarrowText::encodeCut(text, qsizetype(N) - 1);
    std::memcpy(field, narrow.constData(), std::size_t(narrow.size()));
}

// The fields of the mode that it says it holds.
void takeMode(Settings& s, const DevModeRecord& mode)
{
    if ((mode.dmFields & DevModeField::Orientation) != 0U) {
        // A value that is neither of the two leaves the optional empty, so the printer's own
        // orientation stands.
        if (mode.dmOrientation == PrinterOrientation::Landscape)
            s.orientation = QPageLayout::Landscape;
        else if (mode.dmOrientation == PrinterOrientation::Portrait)
            s.orientation = QPageLayout::Portrait;
    }
    QPrinter::DuplexMode duplex;
    if (((mode.dmFields & DevModeField::Duplex) != 0U) &&
        QtPrinters::toDuplexMode(mode.dmDuplex, duplex))
        s.duplex = duplex;
    if (((mode.dmFields & DevModeField::Copies) != 0U) && mode.dmCopies > 0)
        s.copies = mode.dmCopies;
    // Unlike the fields above, an odd value is not skipped: anything but 1 switches collation off.
    if ((mode.dmFields & DevModeField::Collate) != 0U)
        s.collate = mode.dmCollate == 1;
}

}  // namespace

Settings settings(const PrintDlgRecord& record, const DevModeRecord* mode,
                  const DevNamesRecord* names)
{
    Settings s;
    const quint32 flags = record.Flags;
    if (names) {
        const QByteArray device = devNamesText(*names, names->wDeviceOffset);
        s.printer = NarrowText::decode(device);
        // The driver name, the device name and the port share the text area.
        const qsizetype used = devNamesText(*names, names->wDriverOffset).size() + device.size() +
            devNamesText(*names, names->wOutputOffset).size();
        s.printerMayBeCut = used >= kDevNamesNameRoom;
    }
    // Also taken when a names block was given but its device text is empty; the cut mark is then
    // worked out anew for this name.
    if (s.printer.isEmpty() && mode) {
        QByteArray name = bytesUpToNul(mode->dmDeviceName, sizeof(mode->dmDeviceName));
        // Padding goes before the length is measured, so a short name filled up with spaces does
        // not count as cut.
        while (name.endsWith(' '))
            name.chop(1);
        s.printer = NarrowText::decode(name);
        s.printerMayBeCut = name.size() >= kDeviceNameRoom;
    }
    s.returnDefault = ((flags & PrintDlgFlag::ReturnDefault) != 0U);
    s.setupForm = ((flags & PrintDlgFlag::PrintSetup) != 0U);
    s.helpButton = ((flags & PrintDlgFlag::ShowHelp) != 0U);

    // The default printer comes with its own settings; any other starts from the given ones.
    if (mode && !s.returnDefault)
        takeMode(s, *mode);
    // The flag can only switch collation on; when it is clear, a choice taken from the mode stays.
    if ((flags & PrintDlgFlag::Collate) != 0U)
        s.collate = true;
    // Selection wins if both range bits are set, and the page numbers then stay 0.
    if ((flags & PrintDlgFlag::Selection) != 0U) {
        s.range = QPrinter::Selection;
    } else if ((flags & PrintDlgFlag::PageNums) != 0U) {
        s.range = QPrinter::PageRange;
        s.fromPage = record.nFromPage;
        s.toPage = record.nToPage;
    }

    s.options = QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintSelection |
        QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintShowPageSize |
        QAbstractPrintDialog::PrintCollateCopies;
    if ((flags & PrintDlgFlag::NoSelection) != 0U)
        s.options &= ~QAbstractPrintDialog::PrintSelection;
    if ((flags & PrintDlgFlag::NoPageNums) != 0U)
        s.options &= ~QAbstractPrintDialog::PrintPageRange;
    if ((flags & (PrintDlgFlag::DisablePrintToFile | PrintDlgFlag::HidePrintToFile)) != 0U)
        s.options &= ~QAbstractPrintDialog::PrintToFile;
    // With a maximum of 0 the record's minimum is ignored too.
    if (record.nMaxPage > 0) {
        s.minPage = record.nMinPage;
        s.maxPage = record.nMaxPage;
    }
    return s;
}

QString printerNamed(const QString& given, bool mayBeCut, const QStringList& installed)
{
    if (given.isEmpty())
        return {};
    // An exact match comes first even for a name that may be cut: "Office" finds "Office" although
    // "Office 2" also begins with it.
    if (installed.contains(given))
        return given;
    if (!mayBeCut)
        return {};
    // Names are cut as narrow bytes, so the beginnings are compared in that encoding and not as
    // QString characters.
    const QByteArray start = NarrowText::encode(given);
    QString match;
    for (const QString& name : installed) {
        if (!NarrowText::encode(name).startsWith(start))
            continue;
        // A second match makes the name ambiguous: "Laser A" with "Laser A1" and "Laser A2"
        // installed gives an empty result, not the first of them.
        if (!match.isEmpty())
            return {};
        match = name;
    }
    return match;
}

DevModeRecord devMode(const Answer& answer)
{
    DevModeRecord mode;
    putText(mode.dmDeviceName, answer.printer);
    mode.dmSize = kDevModeSize;
    mode.dmFields = DevModeField::Orientation | DevModeField::Copies | DevModeField::Duplex |
        DevModeField::Collate;
    mode.dmOrientation = QtPrinters::orientationValue(answer.orientation);
    // The field is a signed 16-bit number: 0 becomes 1 and 40000 becomes 32767 instead of wrapping
    // to a negative count.
    mode.dmCopies = qint16(std::clamp(answer.copies, 1, 32767));
    mode.dmDuplex = QtPrinters::duplexValue(answer.duplex);
    mode.dmCollate = answer.collate ? 1 : 0;
    putText(mode.dmFormName, answer.formName);
    return mode;
}

DevNamesRecord devNames(const Answer& answer)
{
    return makeDevNames(NarrowText::encode(answer.driver), NarrowText::encode(answer.printer),
                        NarrowText::encode(answer.port), '\0');
}

void writeAnswer(PrintDlgRecord& record, const Answer& answer)
{
    // The bits that came in with the request are cleared first, or an old range would survive
    // beside the new one. The other flags stay, since printDlg() still reads ReturnDC and ReturnIC
    // afterwards. For all pages neither range bit is set.
    record.Flags &= ~(PrintDlgFlag::Selection | PrintDlgFlag::PageNums | PrintDlgFlag::Collate |
                      PrintDlgFlag::PrintToFile);
    if (answer.range == QPrinter::Selection)
        record.Flags |= PrintDlgFlag::Selection;
    else if (answer.range == QPrinter::PageRange)
        record.Flags |= PrintDlgFlag::PageNums;
    if (answer.collate)
        record.Flags |= PrintDlgFlag::Collate;
    if (answer.toFile)
        record.Flags |= PrintDlgFlag::PrintToFile;
    record.nFromPage = quint16(answer.fromPage);
    record.nToPage = quint16(answer.toPage);
    record.nCopies = quint16(std::clamp(answer.copies, 1, 32767));
}

}  // namespace PrintDialogTranslation
