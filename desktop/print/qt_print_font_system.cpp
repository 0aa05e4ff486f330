#include "desktop/print/qt_print_font_system.h"

#include "desktop/help_button.h"
#include "desktop/print/font_dialog_translation.h"
#include "desktop/print/print_dialog_translation.h"
#include "desktop/shell/color_dialog_translation.h"
#include "desktop/window_handles.h"
#include "platform/narrow_text.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QStyle>

#include <cstring>

namespace {

constexpr quint32 kMovableZeroed = MemoryFlag::Movable | MemoryFlag::ZeroInit;

// Copies a record into a block; false when the block is too small or cannot be locked.
template <typename Record>
bool readBlock(MemoryBlocks& memory, qint32 block, Record& record)
{
    // A block larger than the record is accepted; only its leading bytes are copied.
    if (memory.sizeOf(block) < qint32(sizeof(Record)))
        return false;
    void* at = memory.lock(block);
    if (!at)
        return false;
    std::memcpy(&record, at, sizeof(Record));
    // The record is now a copy of its own, so printDlg can go on using it whatever becomes of the
    // block.
    memory.unlock(block);
    return true;
}

// Puts a copy of the record into a newly allocated block and returns the block's handle, which
// printDlg hands to the caller in its record.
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

// The text colour among the effects of the font dialog: the colours of its list, and the given
// one as well when it is none of them, so that it comes back as it was unless the user
// chooses another. The sample shows the text in the colour chosen.
QComboBox* addColourChoice(QFontDialog& dialog, qint32 given)
{
    // The effects group is found as the parent of the dialog's first check box. This leans on how
    // Qt lays out its own dialog: where the layout is not as expected, nullptr is returned and the
    // dialog runs without a colour list.
    const auto boxes = dialog.findChildren<QCheckBox*>();
    QWidget* effects = boxes.isEmpty() ? nullptr : boxes.first()->parentWidget();
    auto* column = effects ? qobject_cast<QBoxLayout*>(effects->layout()) : nullptr;
    if (!column)
        return nullptr;
    auto* label = new QLabel(QStringLiteral("&Цвет:"), effects);
    auto* list = new QComboBox(effects);
    list->setObjectName(QStringLiteral("fontColour"));
    label->setBuddy(list);
    const int side = list->style()->pixelMetric(QStyle::PM_SmallIconSize);
    const auto swatch = [side](qint32 value) {
        QPixmap pixmap(side, side);
        pixmap.fill(ColorDialogTranslation::colorOf(quint32(value)));
        return QIcon(pixmap);
    };
    for (const FontDialogTranslation::TextColour& colour : FontDialogTranslation::textColours())
        list->addItem(swatch(colour.value), colour.name, colour.value);
    // With this entry added, findData(given) below has an item to find for whatever colour came
    // in.
    if (list->findData(given) < 0)
        list->addItem(swatch(given), QStringLiteral("Другой"), given);
    column->addWidget(label);
    column->addWidget(list);

    // The sample is the first line edit found in a group box other than the effects.
    QLineEdit* sample = nullptr;
    for (auto* group : dialog.findChildren<QGroupBox*>()) {
        if (group != effects && !sample)
            sample = group->findChild<QLineEdit*>();
    }
    const auto showColour = [list, sample](int) {
        if (!sample)
            return;
        QPalette palette = sample->palette();
        palette.setColor(QPalette::Text,
                         ColorDialogTranslation::colorOf(quint32(list->currentData().toInt())));
        sample->setPalette(palette);
    };
    // The list is also the context object, so the connection ends with it.
    QObject::connect(list, &QComboBox::currentIndexChanged, list, showColour);
    list->setCurrentIndex(list->findData(given));
    // Called directly as well, because the signal comes only on a change: a given colour that is
    // first in the list is already current after filling, and the sample would keep its old
    // colour.
    showColour(list->currentIndex());
    return list;
}

// The printer set up as the dialog is asked to start.
void applySettings(QPrinter& printer, const PrintDialogTranslation::Settings& wanted)
{
    // A setting the caller left open is not touched, so the printer keeps its own value.
    if (wanted.orientation)
        printer.setPageOrientation(*wanted.orientation);
    if (wanted.duplex)
        printer.setDuplex(*wanted.duplex);
    if (wanted.copies)
        printer.setCopyCount(*wanted.copies);
    if (wanted.collate)
        printer.setCollateCopies(*wanted.collate);
    if (wanted.range != QPrinter::AllPages)
        printer.setPrintRange(wanted.range);
    // Page numbers go with a page range only; for the other ranges they are not passed on.
    if (wanted.range == QPrinter::PageRange)
        printer.setFromTo(wanted.fromPage, wanted.toPage);
}

// The printer and settings as the dialog left them.
PrintDialogTranslation::Answer answerOf(const QPrinter& printer)
{
    PrintDialogTranslation::Answer answer;
    answer.printer = printer.printerName();
    // Driver and port are looked up by printer name in the print system, since QPrinter does not
    // report them.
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
    answer.toFile = !printer.outputFileName().isEmpty();
    return answer;
}

// A longer device-names block holds a name too long for the record whole.
void takeWholeName(MemoryBlocks& memory, qint32 block, PrintDialogTranslation::Settings& wanted)
{
    const qint32 size = memory.sizeOf(block);
    if (size <= qint32(kDevNamesSize))
        return;
    const void* at = memory.lock(block);
    if (!at)
        return;
    const QByteArray bytes(static_cast<const char*>(at), size);
    memory.unlock(block);
    if (const std::optional<QByteArray> device = wholeDeviceNameOf(bytes)) {
        wanted.printer = NarrowText::decode(*device);
        wanted.printerMayBeCut = false;
    }
}

}  // namespace

qint32 QtPrintFontSystem::chooseFont(ChooseFontRecord& record)
{
    LogFontRecord* font = record.lpLogFont;
    if (!font)
        return 0;
    // The same resolution serves to read the record and to write the answer, so that font heights
    // are converted both ways on one scale. A handle that is no context gives the screen's
    // resolution.
    const qreal dpi = m_contexts.logicalDpiY(record.hDC);
    QFontDialog dialog(FontDialogTranslation::initialFont(record, *font, dpi),
                       WindowHandles::resolve(record.hwndOwner));
    // addColourChoice searches the dialog's child widgets, which only the toolkit's own dialog
    // has; this must be set before it is called.
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    const QComboBox* colour = FontDialogTranslation::offersEffects(record)
        ? addColourChoice(dialog, record.rgbColors)
        : nullptr;
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    // The colour list belongs to the dialog and is read while the dialog still exists. Without a
    // list the given colour goes back unchanged.
    FontDialogTranslation::writeAnswer(record, *font, dialog.selectedFont(), dpi,
                                       colour ? colour->currentData().toInt() : record.rgbColors);
    return 1;
}

qint32 QtPrintFontSystem::printDlg(PrintDlgRecord& record)
{
    DevModeRecord givenMode;
    DevNamesRecord givenNames;
    const bool haveMode = readBlock(m_memory, record.hDevMode, givenMode);
    const bool haveNames = readBlock(m_memory, record.hDevNames, givenNames);
    PrintDialogTranslation::Settings wanted = PrintDialogTranslation::settings(
        record, haveMode ? &givenMode : nullptr, haveNames ? &givenNames : nullptr);
    takeWholeName(m_memory, record.hDevNames, wanted);

    const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
    if (all.isEmpty())
        return 0;
    QStringList names;
    for (const QPrinterInfo& p : all)
        names << p.printerName();
    // A long name comes cut short: the dialog opens on the one printer it begins, never on
    // the default one in its place.
    QPrinterInfo info = wanted.returnDefault
        ? QPrinterInfo()
        : QPrinterInfo::printerInfo(
              PrintDialogTranslation::printerNamed(wanted.printer, wanted.printerMayBeCut, names));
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
        if (wanted.helpButton)
            HelpButton::add(dialog, HelpButton::printSetupHelp());
        if (dialog.exec() != QDialog::Accepted)
            return 0;
    } else if (!wanted.returnDefault) {
        QPrintDialog dialog(&printer, owner);
        dialog.setOptions(wanted.options);
        if (wanted.maxPage > 0)
            dialog.setMinMax(wanted.minPage, wanted.maxPage);
        if (wanted.helpButton)
            HelpButton::add(dialog, HelpButton::printHelp());
        if (dialog.exec() != QDialog::Accepted)
            return 0;
    }

    const PrintDialogTranslation::Answer answer = answerOf(printer);
    // The answer comes in new blocks; the given ones are released.
    m_memory.free(record.hDevMode);
    m_memory.free(record.hDevNames);
    record.hDevMode = newBlock(m_memory, PrintDialogTranslation::devMode(answer));
    // Names too long for the record come whole in a longer block of its layout.
    const QByteArray chosenNames =
        makeWholeDevNames(NarrowText::encode(answer.driver), NarrowText::encode(answer.printer),
                          NarrowText::encode(answer.port));
    record.hDevNames = m_memory.alloc(kMovableZeroed, static_cast<quint32>(chosenNames.size()));
    if (void* at = m_memory.lock(record.hDevNames)) {
        std::memcpy(at, chosenNames.constData(), static_cast<std::size_t>(chosenNames.size()));
        m_memory.unlock(record.hDevNames);
    }
    PrintDialogTranslation::writeAnswer(record, answer);
    if ((record.Flags & (PrintDlgFlag::ReturnDC | PrintDlgFlag::ReturnIC)) != 0U)
        record.hDC = m_contexts.createPrinterDC(answer.printer);
    return 1;
}
