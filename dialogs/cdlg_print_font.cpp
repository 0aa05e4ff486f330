#include "dialogs/cdlg.h"

#include "platform/message_boxes.h"
#include "platform/narrow_text.h"
#include "platform/nul_ended.h"
#include "platform/rounding.h"
#include "platform/sys_error.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace {

constexpr quint32 kChooseFontRecordSize = 60;
constexpr quint32 kPrintDlgRecordSize = 66;
// Screen fonts, initialise from the font record, effects.
constexpr quint32 kFontDialogFlags =
    ChooseFontFlag::ScreenFonts | ChooseFontFlag::InitToLogFontStruct | ChooseFontFlag::Effects;
constexpr qint32 kPrintDialogBits = 0x1C0FFF;
constexpr qint32 kBoldWeight = 700;
constexpr qint32 kFaceBufferLength = 80;
constexpr qint32 kFaceNameCount = 79;
constexpr quint32 kMovableZeroed = MemoryFlag::Movable | MemoryFlag::ZeroInit;

// A whole number that fits 32 bits, or the overflow error.
qint32 toInt32(double value)
{
    if (!(value >= std::numeric_limits<qint32>::min() &&
          value <= std::numeric_limits<qint32>::max()))
        throw SysError(ErrorNumber::Overflow);
    return static_cast<qint32>(value);
}

// Releases the screen context, and the font made from the choice, when ShowFont leaves.
class FontResources {
public:
    FontResources(PrintFontSystem& system, qint32 hWnd) : m_system(system), m_hWnd(hWnd)
    {
        m_hDC = system.getDC(hWnd);
    }
    ~FontResources()
    {
        if (m_hFont != 0) {
            if (m_hDC != 0)
                m_system.selectObject(m_hDC, m_previous);
            m_system.deleteObject(m_hFont);
        }
        if (m_hDC != 0)
            m_system.releaseDC(m_hWnd, m_hDC);
    }
    FontResources(const FontResources&) = delete;
    FontResources& operator=(const FontResources&) = delete;

    [[nodiscard]] qint32 dc() const { return m_hDC; }
    void select(qint32 hFont)
    {
        m_hFont = hFont;
        m_previous = m_system.selectObject(m_hDC, hFont);
    }

private:
    PrintFontSystem& m_system;
    qint32 m_hWnd;
    qint32 m_hDC = 0;
    qint32 m_hFont = 0;
    qint32 m_previous = 0;
};

// Releases the memory blocks (and a returned printer context) that a print-dialog record
// holds when ShowPrinter leaves.
class PrintDialogBlocks {
public:
    PrintDialogBlocks(PrintFontSystem& system, PrintDlgRecord& record)
        : m_system(system), m_record(record)
    {}
    ~PrintDialogBlocks()
    {
        releaseDevNames();
        releaseDevMode();
        if (m_record.hDC != 0) {
            m_system.deleteDC(m_record.hDC);
            m_record.hDC = 0;
        }
    }
    PrintDialogBlocks(const PrintDialogBlocks&) = delete;
    PrintDialogBlocks& operator=(const PrintDialogBlocks&) = delete;

    void releaseDevNames()
    {
        if (m_record.hDevNames != 0)
            m_system.globalFree(m_record.hDevNames);
        m_record.hDevNames = 0;
    }
    void releaseDevMode()
    {
        if (m_record.hDevMode != 0)
            m_system.globalFree(m_record.hDevMode);
        m_record.hDevMode = 0;
    }

private:
    PrintFontSystem& m_system;
    PrintDlgRecord& m_record;
};

// A zero-filled movable block holding a copy of the record; a block that cannot be locked
// stays zero-filled.
template <typename Record>
qint32 blockWith(PrintFontSystem& system, const Record& record, quint32 size)
{
    const qint32 block = system.globalAlloc(kMovableZeroed, size);
    if (void* at = system.globalLock(block)) {
        std::memcpy(at, &record, size);
        system.globalUnlock(block);
    }
    return block;
}

// The device name in the device-mode form: cut to 32 bytes at a character boundary, then
// filled up with spaces to 32.
void putDeviceName(DevModeRecord& mode, const QString& name)
{
    const QByteArray narrow = NarrowText::encodeCut(name, qsizetype(sizeof(mode.dmDeviceName)));
    std::memset(mode.dmDeviceName, ' ', sizeof(mode.dmDeviceName));
    std::memcpy(mode.dmDeviceName, narrow.constData(), static_cast<std::size_t>(narrow.size()));
}

constexpr int kAmbiguous = -2;

// The one printer whose name, longer than `room`, cut to it and upper-cased, is `chosen`;
// -1 when there is none, kAmbiguous when there are several.
int uniqueCutMatch(const QStringList& printers, const QString& chosen, qsizetype room)
{
    int match = -1;
    for (int i = 0; i < printers.size(); ++i) {
        const QByteArray cut = NarrowText::encodeCut(printers.at(i), room);
        if (cut.size() == NarrowText::encode(printers.at(i)).size())
            continue;  // fits the field: only its whole name stands for it
        if (NarrowText::decode(cut).toUpper() != chosen)
            continue;
        if (match >= 0)
            return kAmbiguous;
        match = i;
    }
    return match;
}

// The printers whose name, letter case aside, is `upper`, in the list's order.
QList<int> printersNamed(const QStringList& printers, const QString& upper)
{
    QList<int> found;
    for (int i = 0; i < printers.size(); ++i)
        if (printers.at(i).toUpper() == upper)
            found.append(i);
    return found;
}

// The printer a device-names block names: the last one of that name, letter case aside, as
// the walk over the printers finds it; a name that fills the block's room, the one printer
// whose name it begins. -1 when there is none.
int namedPrinter(const QStringList& printers, const QString& name)
{
    if (name.isEmpty())
        return -1;
    const QString upper = name.toUpper();
    const QList<int> named = printersNamed(printers, upper);
    if (!named.isEmpty())
        return named.last();
    if (NarrowText::encode(name).size() >= kDevNamesNameRoom)
        return std::max(uniqueCutMatch(printers, upper, kDevNamesNameRoom), -1);
    return -1;
}

// The device name a device-names block holds; empty when the block cannot be read.
QString deviceNameIn(PrintFontSystem& system, qint32 block)
{
    void* at = system.globalLock(block);
    if (!at)
        return {};
    DevNamesRecord names;
    std::memcpy(&names, at, kDevNamesSize);
    system.globalUnlock(block);
    return NarrowText::decode(devNamesText(names, names.wDeviceOffset));
}

// The whole name of the printer a returned device-names block names, where it holds it whole
// and it is the printer the device-mode record names (cut and upper-cased, `chosen`).
std::optional<QString> wholeChosenName(PrintFontSystem& system, qint32 block, const QString& chosen)
{
    const quint32 size = system.globalSize(block);
    if (size < kDevNamesSize || size > MemoryBlocks::kMaxBlockSize)
        return std::nullopt;
    void* at = system.globalLock(block);
    if (!at)
        return std::nullopt;
    const QByteArray bytes(static_cast<const char*>(at), static_cast<qsizetype>(size));
    system.globalUnlock(block);
    const std::optional<QByteArray> device = wholeDeviceNameOf(bytes);
    if (!device || device->isEmpty())
        return std::nullopt;
    const QString name = NarrowText::decode(*device);
    if (NarrowText::decode(NarrowText::encodeCut(name, kDeviceNameRoom)).toUpper() != chosen)
        return std::nullopt;
    return name;
}

// The current printer's name and its mode as the dialog starts from them. False when the
// printer cannot be read; the user has been told.
bool readCurrentPrinter(PrintFontSystem& system, DevModeRecord& mode, QString& current)
{
    try {
        current = system.printerDeviceName();
        putDeviceName(mode, current);
        mode.dmSize = kDevModeSize;
        mode.dmFields = DevModeField::Orientation | DevModeField::Duplex;
        mode.dmOrientation = system.printerOrientation();
    } catch (const SysError& error) {
        system.messageBoxes().show(error.description(), MessageIcon::Warning,
                                   QStringLiteral("Ошибка доступа к принтеру."));
        return false;
    }
    try {
        mode.dmDuplex = system.printerDuplex();
    } catch (const SysError&) {
        mode.dmDuplex = 0;
    }
    return true;
}

// Makes the printer the user chose (its name as the mode's field holds it) the current one.
void selectChosenPrinter(PrintFontSystem& system, const QString& chosen, qint32 devNames)
{
    const QStringList printers = system.installedPrinters();
    // The device-names block first: where it holds the chosen name whole, the printer of
    // exactly that name is meant, even where its name cut to the field is another's.
    const std::optional<QString> whole = wholeChosenName(system, devNames, chosen);
    const qsizetype exact = whole ? printers.lastIndexOf(*whole) : -1;
    const QList<int> named = exact >= 0 ? QList<int> {} : printersNamed(printers, chosen);
    if (exact >= 0)
        system.setCurrentPrinter(static_cast<int>(exact));
    for (int i : named)
        system.setCurrentPrinter(i);
    // A name longer than the field comes back cut to it: it stands for the one installed
    // printer whose name cut the same way it is; where several are, for the one the
    // device-names block names, which holds the name in full.
    if (exact < 0 && named.isEmpty()) {
        int cut = uniqueCutMatch(printers, chosen, kDeviceNameRoom);
        if (cut == kAmbiguous)
            cut = namedPrinter(printers, deviceNameIn(system, devNames));
        if (cut >= 0)
            system.setCurrentPrinter(cut);
    }
}

// The chosen copies, duplex and orientation, each as far as the printer takes it.
void applyPrinterMode(PrintFontSystem& system, const DevModeRecord& mode)
{
    try {
        system.setPrinterCopies(mode.dmCopies);
    } catch (const SysError&) {}
    try {
        system.setPrinterDuplex(mode.dmDuplex);
    } catch (const SysError&) {}
    try {
        system.setPrinterOrientation(mode.dmOrientation);
    } catch (const SysError&) {}
}

}  // namespace

void Cdlg::ShowFont()
{
    PrintFontSystem& system = m_system.printFont;

    LogFontRecord font;
    const QByteArray face = NarrowText::encode(m_FontName);
    if (face.size() > qsizetype(kFaceNameSize))
        throw SysError(ErrorNumber::SubscriptOutOfRange);
    std::memcpy(font.lfFaceName.data(), face.constData(), static_cast<std::size_t>(face.size()));
    font.lfHeight = toInt32(roundHalfEven(static_cast<double>(m_FontSize) * 1.3));
    font.lfItalic = m_Italic ? 1 : 0;
    font.lfUnderline = m_Underline ? 1 : 0;
    font.lfStrikeOut = m_StrikeThru ? 1 : 0;
    if (m_Bold)
        font.lfWeight = kBoldWeight;
    const qint32 pointSize = toInt32(static_cast<double>(m_FontSize) * 10);

    FontResources resources(system, m_hOwner);
    ChooseFontRecord record;
    record.lStructSize = kChooseFontRecordSize;
    record.hwndOwner = m_hOwner;
    record.hDC = resources.dc();
    record.lpLogFont = &font;
    record.iPointSize = pointSize;
    record.Flags = kFontDialogFlags;
    record.rgbColors = m_RGBResult;
    record.nFontType = FontType::Screen;

    LastResult = system.chooseFont(record);
    if (LastResult == 0) {
        if (m_CancelError)
            throw SysError(ErrorNumber::CancelError);
        return;
    }

    m_Italic = font.lfItalic != 0;
    m_Underline = font.lfUnderline != 0;
    m_StrikeThru = font.lfStrikeOut != 0;
    m_FontSize = record.iPointSize / 10;
    m_RGBResult = record.rgbColors;
    m_Bold = (record.nFontType & FontType::Bold) != 0;

    const qint32 hFont = system.createFontIndirect(font);
    if (hFont == 0)
        return;
    resources.select(hFont);
    char buffer[kFaceBufferLength] = {};
    const qint32 n = system.getTextFace(resources.dc(), kFaceNameCount, buffer);
    LastResult = n;
    const qint32 length = qBound(0, n, kFaceNameCount);
    m_FontName = NarrowText::decode(QByteArray(buffer, length));
}

void Cdlg::ShowPrinter()
{
    PrintFontSystem& system = m_system.printFont;

    PrintDlgRecord record;
    record.lStructSize = kPrintDlgRecordSize;
    record.hwndOwner = m_hOwner;
    record.hDC = 0;  // not read by the dialog
    record.Flags = static_cast<quint32>(m_flags & kPrintDialogBits);

    DevModeRecord mode;
    QString current;
    if (!readCurrentPrinter(system, mode, current))
        return;

    PrintDialogBlocks blocks(system, record);
    record.hDevMode = blockWith(system, mode, kDevModeSize);
    const QByteArray driver = NarrowText::encode(system.printerDriverName());
    const QByteArray device = NarrowText::encode(current);
    const QByteArray port = NarrowText::encode(system.printerPort());
    if (driver.size() + device.size() + port.size() <= kDevNamesNameRoom) {
        const DevNamesRecord names = makeDevNames(driver, device, port, ' ');
        record.hDevNames = blockWith(system, names, kDevNamesSize);
    } else {
        // Too long for the record: a longer block of its layout holds them whole.
        const QByteArray names = makeWholeDevNames(driver, device, port);
        const auto size = static_cast<quint32>(names.size());
        record.hDevNames = system.globalAlloc(kMovableZeroed, size);
        if (void* at = system.globalLock(record.hDevNames)) {
            std::memcpy(at, names.constData(), size);
            system.globalUnlock(record.hDevNames);
        }
    }

    LastResult = system.printDlg(record);
    if (LastResult == 0) {
        blocks.releaseDevNames();
        blocks.releaseDevMode();
        if (m_CancelError)
            throw SysError(ErrorNumber::CancelError);
        return;
    }

    if (void* at = system.globalLock(record.hDevMode)) {
        std::memcpy(&mode, at, kDevModeSize);
        system.globalUnlock(record.hDevMode);
    }
    blocks.releaseDevMode();
    const QByteArray name = bytesUpToNul(mode.dmDeviceName, sizeof(mode.dmDeviceName));
    if (name.size() == qsizetype(sizeof(mode.dmDeviceName)))  // no NUL in the field
        throw SysError(ErrorNumber::InvalidArgument);
    const QString chosen = NarrowText::decode(name).toUpper();

    if (system.printerDeviceName() != chosen)
        selectChosenPrinter(system, chosen, record.hDevNames);
    blocks.releaseDevNames();
    applyPrinterMode(system, mode);
}
