#include "desktop/qt_print_font_system.h"

#include "desktop/window_handles.h"
#include "platform/narrow_text.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr quint32 kMovableZeroed = MemoryFlag::Movable | MemoryFlag::ZeroInit;

// Copies a record into a block; false when the block is too small or cannot be locked.
template <typename Record>
bool readBlock(MemoryBlocks& memory, qint32 block, Record& record)
{
    if (memory.sizeOf(block) < qint32(sizeof(Record)))
        return false;
    void* at = memory.lock(block);
    if (!at)
        return false;
    std::memcpy(&record, at, sizeof(Record));
    memory.unlock(block);
    return true;
}

template <typename Record>
qint32 newBlock(MemoryBlocks& memory, const Record& record)
{
    const qint32 block = memory.alloc(kMovableZeroed, sizeof(Record));
    if (void* at = memory.lock(block)) {
        std::memcpy(at, &record, sizeof(Record));
        memory.unlock(block);
    }
    return block;
}

}  // namespace

qint32 QtPrintFontSystem::chooseFont(ChooseFontRecord& record)
{
    LogFontRecord* font = record.lpLogFont;
    if (!font)
        return 0;
    const qreal dpi = m_contexts.logicalDpiY(record.hDC);
    const bool effects = record.Flags & ChooseFontFlag::Effects;

    QFont initial = QApplication::font();
    if (record.Flags & ChooseFontFlag::InitToLogFontStruct) {
        initial = QtDeviceContexts::fontFromRecord(*font);
        if (record.iPointSize > 0)
            initial.setPointSizeF(record.iPointSize / 10.0);
        else if (font->lfHeight != 0)
            initial.setPointSizeF(std::abs(font->lfHeight) * 72.0 / dpi);
        if (!effects) {
            initial.setUnderline(false);
            initial.setStrikeOut(false);
        }
        // A face this system lacks is shown as the family that stands in for it.
        if (!QFontDatabase::families().contains(initial.family()))
            initial.setFamilies({QFontInfo(initial).family()});
    }

    QFontDialog dialog(initial, WindowHandles::resolve(record.hwndOwner));
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    const QFont chosen = dialog.selectedFont();
    const QFontInfo real(chosen);

    const qreal points = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : real.pointSizeF();
    font->lfHeight = -qint32(std::lround(points * dpi / 72.0));
    font->lfWidth = 0;
    font->lfWeight = chosen.weight();
    font->lfItalic = chosen.italic() ? 1 : 0;
    font->lfUnderline = effects && chosen.underline() ? 1 : 0;
    font->lfStrikeOut = effects && chosen.strikeOut() ? 1 : 0;
    font->lfFaceName.fill('\0');
    const QByteArray face = NarrowText::encodeCut(chosen.family(), qsizetype(kFaceNameSize) - 1);
    std::memcpy(font->lfFaceName.data(), face.constData(), std::size_t(face.size()));

    record.iPointSize = qint32(std::lround(points * 10));
    const bool bold = chosen.weight() >= QFont::DemiBold;
    record.nFontType = FontType::Screen | (bold ? FontType::Bold : FontType::Regular) |
        (chosen.italic() ? FontType::Italic : 0);
    // The colour has no place in this dialog: it comes back as it was given.
    return 1;
}

qint32 QtPrintFontSystem::printDlg(PrintDlgRecord& record)
{
    DevModeRecord given;
    const bool haveMode = readBlock(m_memory, record.hDevMode, given);
    QString wanted;
    DevNamesRecord givenNames;
    if (readBlock(m_memory, record.hDevNames, givenNames))
        wanted = NarrowText::decode(devNamesText(givenNames, givenNames.wDeviceOffset));
    if (wanted.isEmpty() && haveMode) {
        QByteArray name = bytesUpToNul(given.dmDeviceName, sizeof(given.dmDeviceName));
        while (name.endsWith(' '))
            name.chop(1);
        wanted = NarrowText::decode(name);
    }

    const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
    if (all.isEmpty())
        return 0;
    // Asked for the default printer, the dialog answers with it without showing itself.
    const bool returnDefault = record.Flags & PrintDlgFlag::ReturnDefault;
    QPrinterInfo info = returnDefault ? QPrinterInfo() : QPrinterInfo::printerInfo(wanted);
    if (info.isNull())
        info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        info = all.first();

    QPrinter printer(info);
    // The default printer comes with its own settings; any other starts from the given ones.
    if (haveMode && !returnDefault) {
        if (given.dmFields & DevModeField::Orientation) {
            if (given.dmOrientation == PrinterOrientation::Landscape)
                printer.setPageOrientation(QPageLayout::Landscape);
            else if (given.dmOrientation == PrinterOrientation::Portrait)
                printer.setPageOrientation(QPageLayout::Portrait);
        }
        QPrinter::DuplexMode duplex;
        if ((given.dmFields & DevModeField::Duplex) &&
            QtPrinters::toDuplexMode(given.dmDuplex, duplex))
            printer.setDuplex(duplex);
        if ((given.dmFields & DevModeField::Copies) && given.dmCopies > 0)
            printer.setCopyCount(given.dmCopies);
        if (given.dmFields & DevModeField::Collate)
            printer.setCollateCopies(given.dmCollate == 1);
    }
    if (record.Flags & PrintDlgFlag::Collate)
        printer.setCollateCopies(true);
    if (record.Flags & PrintDlgFlag::Selection)
        printer.setPrintRange(QPrinter::Selection);
    else if (record.Flags & PrintDlgFlag::PageNums) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(record.nFromPage, record.nToPage);
    }

    QWidget* owner = WindowHandles::resolve(record.hwndOwner);
    if (!returnDefault && (record.Flags & PrintDlgFlag::PrintSetup)) {
        // The setup form: the printer's page and orientation, no print range.
        QPageSetupDialog dialog(&printer, owner);
        if (dialog.exec() != QDialog::Accepted)
            return 0;
    } else if (!returnDefault) {
        QPrintDialog dialog(&printer, owner);
        QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintToFile |
            QAbstractPrintDialog::PrintSelection | QAbstractPrintDialog::PrintPageRange |
            QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies;
        if (record.Flags & PrintDlgFlag::NoSelection)
            options &= ~QAbstractPrintDialog::PrintSelection;
        if (record.Flags & PrintDlgFlag::NoPageNums)
            options &= ~QAbstractPrintDialog::PrintPageRange;
        if (record.Flags & (PrintDlgFlag::DisablePrintToFile | PrintDlgFlag::HidePrintToFile))
            options &= ~QAbstractPrintDialog::PrintToFile;
        dialog.setOptions(options);
        if (record.nMaxPage > 0)
            dialog.setMinMax(record.nMinPage, record.nMaxPage);
        if (dialog.exec() != QDialog::Accepted)
            return 0;
    }

    const QString name = printer.printerName();
    DevModeRecord mode;
    const QByteArray device = NarrowText::encodeCut(name, qsizetype(sizeof(mode.dmDeviceName)) - 1);
    std::memcpy(mode.dmDeviceName, device.constData(), std::size_t(device.size()));
    mode.dmSize = kDevModeSize;
    mode.dmFields = DevModeField::Orientation | DevModeField::Copies | DevModeField::Duplex |
        DevModeField::Collate;
    mode.dmOrientation = QtPrinters::orientationValue(printer.pageLayout().orientation());
    mode.dmCopies = qint16(std::clamp(printer.copyCount(), 1, 32767));
    mode.dmDuplex = QtPrinters::duplexValue(printer.duplex());
    mode.dmCollate = printer.collateCopies() ? 1 : 0;
    const QByteArray form = NarrowText::encodeCut(printer.pageLayout().pageSize().name(),
                                                  qsizetype(sizeof(mode.dmFormName)) - 1);
    std::memcpy(mode.dmFormName, form.constData(), std::size_t(form.size()));
    const DevNamesRecord names =
        makeDevNames(NarrowText::encode(QtPrinters::driverOf(name)), NarrowText::encode(name),
                     NarrowText::encode(QtPrinters::portOf(name)), '\0');

    // The answer comes in new blocks; the given ones are released.
    m_memory.free(record.hDevMode);
    m_memory.free(record.hDevNames);
    record.hDevMode = newBlock(m_memory, mode);
    record.hDevNames = newBlock(m_memory, names);

    record.Flags &= ~(PrintDlgFlag::Selection | PrintDlgFlag::PageNums | PrintDlgFlag::Collate |
                      PrintDlgFlag::PrintToFile);
    if (printer.printRange() == QPrinter::Selection)
        record.Flags |= PrintDlgFlag::Selection;
    else if (printer.printRange() == QPrinter::PageRange)
        record.Flags |= PrintDlgFlag::PageNums;
    if (printer.collateCopies())
        record.Flags |= PrintDlgFlag::Collate;
    if (!printer.outputFileName().isEmpty())
        record.Flags |= PrintDlgFlag::PrintToFile;
    record.nFromPage = quint16(printer.fromPage());
    record.nToPage = quint16(printer.toPage());
    record.nCopies = quint16(mode.dmCopies);
    if (record.Flags & (PrintDlgFlag::ReturnDC | PrintDlgFlag::ReturnIC))
        record.hDC = m_contexts.createPrinterDC(name);
    return 1;
}
