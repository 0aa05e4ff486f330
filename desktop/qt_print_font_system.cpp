/*
 * Runs the font and print dialogs for callers that describe their wishes in records and memory
 * blocks, and writes the user's choice back in the same form. Fonts are converted between record
 * heights and point sizes by the device's resolution. For printing, the given blocks are copied
 * out and translated into settings, a QPrinter carries them through the dialog, and the final
 * state is packed into new blocks. A cancelled dialog returns 0 before the record or its blocks
 * are changed.
 */
#include "desktop/qt_print_font_system.h"

#include "desktop/print_dialog_translation.h"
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
    // Tested before locking, so that the copy never reads past the end of a short block.
    if (memory.sizeOf(block) < qint32(sizeof(Record)))
        return false;
    void* at = memory.lock(block);
    if (!at)
        return false;
    std::memcpy(&record, at, sizeof(Record));
    memory.unlock(block);
    return true;
}

// Puts a copy of the record into a fresh block and returns its number, unlocked; whoever receives
// the number must free the block.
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

// The printer set up as the dialog is asked to start.
void applySettings(QPrinter& printer, const PrintDialogTranslation::Settings& wanted)
{
    // Only values that were asked for are set; the others keep what the printer starts with.
    if (wanted.orientation)
        printer.setPageOrientation(*wanted.orientation);
    if (wanted.duplex)
        printer.setDuplex(*wanted.duplex);
    if (wanted.copies)
        printer.setCopyCount(*wanted.copies);
    if (wanted.collate)
        printer.setCollateCopies(*wanted.collate);
    // All pages is the printer's starting state and needs no call. Page numbers count only for a
    // page range, such as 2 to 5.
    if (wanted.range != QPrinter::AllPages)
        printer.setPrintRange(wanted.range);
    if (wanted.range == QPrinter::PageRange)
        printer.setFromTo(wanted.fromPage, wanted.toPage);
}

// The printer and settings as the dialog left them.
PrintDialogTranslation::Answer answerOf(const QPrinter& printer)
{
    // Everything is read from the printer object, which the dialogs change in place, so this also
    // works when no dialog was shown.
    PrintDialogTranslation::Answer answer;
    answer.printer = printer.printerName();
    answer.driver = QtPrinters::driverOf(answer.printer);
    answer.port = QtPrinters::portOf(answer.printer);
    answer.orientation = printer.pageLayout().orientation();
    answer.copies = printer.copyCount();
    answer.duplex = printer.duplex();
    answer.collate = printer.collateCopies();
    answer.formName = printer.pageLayout().pageSize().name();
    answer.range = printer.printRange();
    answer.fromPage = printer.fromPage();
    answer.toPage = printer.toPage();
    // A printer that writes to a file is known by its output file name.
    answer.toFile = !printer.outputFileName().isEmpty();
    return answer;
}

}  // namespace

qint32 QtPrintFontSystem::chooseFont(ChooseFontRecord& record)
{
    LogFontRecord* font = record.lpLogFont;
    // The font record is both input and output, so without it there is nowhere to put the choice.
    if (!font)
        return 0;
    const qreal dpi = m_contexts.logicalDpiY(record.hDC);
    const bool effects = record.Flags & ChooseFontFlag::Effects;

    // The program's own font is the starting choice unless the caller asks for the record's font.
    QFont initial = QApplication::font();
    if (record.Flags & ChooseFontFlag::InitToLogFontStruct) {
        initial = QtDeviceContexts::fontFromRecord(*font);
        // The point size is in tenths and wins over the height: 120 means 12 points. Otherwise a
        // height of -16 at 96 dots per inch gives 16 * 72 / 96 = 12 points.
        if (record.iPointSize > 0)
            initial.setPointSizeF(record.iPointSize / 10.0);
        else if (font->lfHeight != 0)
            initial.setPointSizeF(std::abs(font->lfHeight) * 72.0 / dpi);
        // Without the effects bit these styles are neither shown at the start nor returned at the
        // end.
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

    // A font sized in pixels reports a point size of -1; the font actually in use then supplies
    // it.
    const qreal points = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : real.pointSizeF();
    // The reverse of the conversion above: 12 points at 96 dots per inch give -16. The minus sign
    // marks a character height rather than a cell height.
    font->lfHeight = -qint32(std::lround(points * dpi / 72.0));
    font->lfWidth = 0;
    font->lfWeight = chosen.weight();
    font->lfItalic = chosen.italic() ? 1 : 0;
    font->lfUnderline = effects && chosen.underline() ? 1 : 0;
    font->lfStrikeOut = effects && chosen.strikeOut() ? 1 : 0;
    // Zeros first, then a name cut to one byte less than the field, so that the name always ends
    // with a NUL.
    font->lfFaceName.fill('\0');
    const QByteArray face = NarrowText::encodeCut(chosen.family(), qsizetype(kFaceNameSize) - 1);
    std::memcpy(font->lfFaceName.data(), face.constData(), std::size_t(face.size()));

    record.iPointSize = qint32(std::lround(points * 10));
    // Demi-bold and heavier weights count as bold; exactly one of Bold and Regular is reported.
    const bool bold = chosen.weight() >= QFont::DemiBold;
    record.nFontType = FontType::Screen | (bold ? FontType::Bold : FontType::Regular) |
        (chosen.italic() ? FontType::Italic : 0);
    // The colour has no place in this dialog: it comes back as it was given.
    return 1;
}

qint32 QtPrintFontSystem::printDlg(PrintDlgRecord& record)
{
    DevModeRecord givenMode;
    DevNamesRecord givenNames;
    // A block that cannot be read is passed on as null, because its local record was never filled.
    const bool haveMode = readBlock(m_memory, record.hDevMode, givenMode);
    const bool haveNames = readBlock(m_memory, record.hDevNames, givenNames);
    const PrintDialogTranslation::Settings wanted = PrintDialogTranslation::settings(
        record, haveMode ? &givenMode : nullptr, haveNames ? &givenNames : nullptr);

    const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
    if (all.isEmpty())
        return 0;
    // The printer is looked for in order: the one named, the system's default, then the first in
    // the list. A request for the default skips the name.
    QPrinterInfo info =
        wanted.returnDefault ? QPrinterInfo() : QPrinterInfo::printerInfo(wanted.printer);
    if (info.isNull())
        info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        info = all.first();
    QPrinter printer(info);
    applySettings(printer, wanted);

    // Asked for the default printer, the dialog answers with it without showing itself.
    QWidget* owner = WindowHandles::resolve(record.hwndOwner);
    if (!wanted.returnDefault && wanted.setupForm) {
        // The setup form: the printer's page and orientation, no print range.
        QPageSetupDialog dialog(&printer, owner);
        if (dialog.exec() != QDialog::Accepted)
            return 0;
    } else if (!wanted.returnDefault) {
        QPrintDialog dialog(&printer, owner);
        dialog.setOptions(wanted.options);
        // Without a highest page the dialog gets no page limits.
        if (wanted.maxPage > 0)
            dialog.setMinMax(wanted.minPage, wanted.maxPage);
        if (dialog.exec() != QDialog::Accepted)
            return 0;
    }

    const PrintDialogTranslation::Answer answer = answerOf(printer);
    // The answer comes in new blocks; the given ones are released.
    m_memory.free(record.hDevMode);
    // Freed only now, after the user accepted, so that a cancel leaves the caller's blocks valid.
    // Their contents were copied out at the start.
    m_memory.free(record.hDevNames);
    record.hDevMode = newBlock(m_memory, PrintDialogTranslation::devMode(answer));
    record.hDevNames = newBlock(m_memory, PrintDialogTranslation::devNames(answer));
    PrintDialogTranslation::writeAnswer(record, answer);
    // A device context is made only on request, and both bits get the same kind.
    if (record.Flags & (PrintDlgFlag::ReturnDC | PrintDlgFlag::ReturnIC))
        record.hDC = m_contexts.createPrinterDC(answer.printer);
    return 1;
}
