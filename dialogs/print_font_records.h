#pragma once

#include "dialogs/memory_blocks.h"
#include "platform/nul_ended.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>

// The records the wrapper hands to the font and print dialogs. Handles (windows, device
// contexts, fonts, memory blocks) are 32-bit numbers; narrow texts are bytes in the locale's
// code set. Addresses the wrapper never supplies (hooks, templates, style) are plain numbers
// that stay 0.

// A font as the font dialog and the font maker see it.
struct LogFontRecord {
    qint32 lfHeight = 0;  // > 0: cell height, < 0: character height, in device units
    qint32 lfWidth = 0;
    qint32 lfEscapement = 0;
    qint32 lfOrientation = 0;
    qint32 lfWeight = 0;  // 0: the default weight; 400 normal, 700 bold
    quint8 lfItalic = 0;
    quint8 lfUnderline = 0;
    quint8 lfStrikeOut = 0;
    quint8 lfCharSet = 0;
    quint8 lfOutPrecision = 0;
    quint8 lfClipPrecision = 0;
    quint8 lfQuality = 0;
    quint8 lfPitchAndFamily = 0;
    // 32 bytes of face name, NUL-ended, then the record's spare byte, which takes the NUL
    // of a name of exactly 32 bytes.
    std::array<char, 33> lfFaceName {};
};
constexpr std::size_t kFaceNameSize = 32;

// Option bits of the font dialog (record field Flags).
namespace ChooseFontFlag {
constexpr quint32 ScreenFonts = 0x00000001;
constexpr quint32 PrinterFonts = 0x00000002;
constexpr quint32 ShowHelp = 0x00000004;
constexpr quint32 EnableHook = 0x00000008;
constexpr quint32 EnableTemplate = 0x00000010;
constexpr quint32 EnableTemplateHandle = 0x00000020;
constexpr quint32 InitToLogFontStruct = 0x00000040;
constexpr quint32 UseStyle = 0x00000080;
constexpr quint32 Effects = 0x00000100;  // underline, strike-out and colour choices
}  // namespace ChooseFontFlag

// Kind of the chosen font (record field nFontType).
namespace FontType {
constexpr quint16 Bold = 0x0100;
constexpr quint16 Italic = 0x0200;
constexpr quint16 Regular = 0x0400;
constexpr quint16 Screen = 0x2000;
constexpr quint16 Printer = 0x4000;
constexpr quint16 Simulated = 0x8000;
}  // namespace FontType

// The font dialog's record; lStructSize 60 is its size in the 32-bit layout.
struct ChooseFontRecord {
    quint32 lStructSize = 0;
    qint32 hwndOwner = 0;
    qint32 hDC = 0;
    LogFontRecord* lpLogFont = nullptr;  // in: the initial font; out: the choice
    qint32 iPointSize = 0;  // out: tenths of a point
    quint32 Flags = 0;
    qint32 rgbColors = 0;  // in and out: text colour 0x00BBGGRR
    qint32 lCustData = 0;
    qint32 lpfnHook = 0;
    qint32 lpTemplateName = 0;
    qint32 hInstance = 0;
    qint32 lpszStyle = 0;
    quint16 nFontType = 0;  // out: FontType bits
    quint16 unused = 0;
    qint32 nSizeMin = 0;
    qint32 nSizeMax = 0;
};

// Option bits of the print dialog (record field Flags).
namespace PrintDlgFlag {
constexpr quint32 Selection = 0x00000001;
constexpr quint32 PageNums = 0x00000002;
constexpr quint32 NoSelection = 0x00000004;
constexpr quint32 NoPageNums = 0x00000008;
constexpr quint32 Collate = 0x00000010;
constexpr quint32 PrintToFile = 0x00000020;
constexpr quint32 PrintSetup = 0x00000040;
constexpr quint32 NoWarning = 0x00000080;
constexpr quint32 ReturnDC = 0x00000100;
constexpr quint32 ReturnIC = 0x00000200;
constexpr quint32 ReturnDefault = 0x00000400;
constexpr quint32 ShowHelp = 0x00000800;
constexpr quint32 UseDevModeCopies = 0x00040000;
constexpr quint32 DisablePrintToFile = 0x00080000;
constexpr quint32 HidePrintToFile = 0x00100000;
}  // namespace PrintDlgFlag

// The print dialog's record, 66 bytes in its packed 32-bit layout.
struct PrintDlgRecord {
    quint32 lStructSize = 0;
    qint32 hwndOwner = 0;
    qint32 hDevMode = 0;  // in and out: memory block with a DevModeRecord
    qint32 hDevNames = 0;  // in and out: memory block with a DevNamesRecord
    qint32 hDC = 0;  // out: a printer context when ReturnDC or ReturnIC is asked for
    quint32 Flags = 0;
    quint16 nFromPage = 0;
    quint16 nToPage = 0;
    quint16 nMinPage = 0;
    quint16 nMaxPage = 0;
    quint16 nCopies = 0;
    qint32 hInstance = 0;
    qint32 lCustData = 0;
    qint32 lpfnPrintHook = 0;
    qint32 lpfnSetupHook = 0;
    qint32 lpPrintTemplateName = 0;
    qint32 lpSetupTemplateName = 0;
    qint32 hPrintTemplate = 0;
    qint32 hSetupTemplate = 0;
};

// Bits of DevModeRecord::dmFields: which settings the record carries.
namespace DevModeField {
constexpr quint32 Orientation = 0x00000001;
constexpr quint32 Copies = 0x00000100;
constexpr quint32 Duplex = 0x00001000;
constexpr quint32 Collate = 0x00008000;
}  // namespace DevModeField

// Values of dmOrientation and dmDuplex, and of the current printer's settings.
namespace PrinterOrientation {
constexpr qint16 Portrait = 1;
constexpr qint16 Landscape = 2;
}  // namespace PrinterOrientation
namespace PrinterDuplex {
constexpr qint16 Simplex = 1;
constexpr qint16 LongEdge = 2;  // pages turn about the long edge
constexpr qint16 ShortEdge = 3;
}  // namespace PrinterDuplex

// A printer's settings, as a block of exactly 122 bytes (the layout is the block's content).
#pragma pack(push, 2)
struct DevModeRecord {
    char dmDeviceName[32] = {};
    quint16 dmSpecVersion = 0;
    quint16 dmDriverVersion = 0;
    quint16 dmSize = 0;
    quint16 dmDriverExtra = 0;
    quint32 dmFields = 0;
    qint16 dmOrientation = 0;
    qint16 dmPaperSize = 0;
    qint16 dmPaperLength = 0;
    qint16 dmPaperWidth = 0;
    qint16 dmScale = 0;
    qint16 dmCopies = 0;
    qint16 dmDefaultSource = 0;
    qint16 dmPrintQuality = 0;
    qint16 dmColor = 0;
    qint16 dmDuplex = 0;
    qint16 dmYResolution = 0;
    qint16 dmTTOption = 0;
    qint16 dmCollate = 0;
    char dmFormName[32] = {};
    char dmTail[20] = {};  // zero up to the block's end
};
#pragma pack(pop)
constexpr quint32 kDevModeSize = 122;
static_assert(sizeof(DevModeRecord) == kDevModeSize);
static_assert(offsetof(DevModeRecord, dmSize) == 36);
static_assert(offsetof(DevModeRecord, dmFields) == 40);
static_assert(offsetof(DevModeRecord, dmOrientation) == 44);
static_assert(offsetof(DevModeRecord, dmCopies) == 54);
static_assert(offsetof(DevModeRecord, dmDuplex) == 62);
static_assert(offsetof(DevModeRecord, dmCollate) == 68);
static_assert(offsetof(DevModeRecord, dmFormName) == 70);
// Room for a device name in the device-mode record's field beside its NUL.
constexpr qsizetype kDeviceNameRoom = qsizetype(sizeof(DevModeRecord::dmDeviceName)) - 1;

// A printer's driver, device and port names, as a block of exactly 108 bytes. The offsets
// count from the start of the record into the text area at offset 8.
struct DevNamesRecord {
    quint16 wDriverOffset = 0;
    quint16 wDeviceOffset = 0;
    quint16 wOutputOffset = 0;
    quint16 wDefault = 0;
    char text[100] = {};
};
constexpr quint32 kDevNamesSize = 108;
constexpr quint16 kDevNamesTextOffset = 8;
static_assert(sizeof(DevNamesRecord) == kDevNamesSize);
static_assert(offsetof(DevNamesRecord, text) == kDevNamesTextOffset);
// Room the three names share in the text area beside their three NULs.
constexpr qsizetype kDevNamesNameRoom = qsizetype(sizeof(DevNamesRecord::text)) - 3;

// A device-names record for the three names, each NUL-ended, the rest of the text area
// filled with `fill`. Names that do not fit with their NULs are cut: the port first, then
// the driver, the device name last.
inline DevNamesRecord makeDevNames(const QByteArray& driver, const QByteArray& device,
                                   const QByteArray& port, char fill)
{
    const qsizetype deviceLength = std::min(device.size(), kDevNamesNameRoom);
    const qsizetype driverLength = std::min(driver.size(), kDevNamesNameRoom - deviceLength);
    const qsizetype portLength =
        std::min(port.size(), kDevNamesNameRoom - deviceLength - driverLength);

    DevNamesRecord names;
    std::memset(names.text, fill, sizeof(names.text));
    char* at = names.text;
    const auto put = [&at](const QByteArray& text, qsizetype length) {
        std::memcpy(at, text.constData(), static_cast<std::size_t>(length));
        at += length;
        *at++ = '\0';
    };
    names.wDriverOffset = kDevNamesTextOffset;
    put(driver, driverLength);
    names.wDeviceOffset = static_cast<quint16>(kDevNamesTextOffset + driverLength + 1);
    put(device, deviceLength);
    names.wOutputOffset = static_cast<quint16>(names.wDeviceOffset + deviceLength + 1);
    put(port, portLength);
    names.wDefault = 0;
    return names;
}

// A device-names block that holds the three names whole: the record where they fit in it
// with room to spare, else a longer block of the same layout, as long as they need.
inline QByteArray makeWholeDevNames(const QByteArray& driver, const QByteArray& device,
                                    const QByteArray& port)
{
    if (driver.size() + device.size() + port.size() < kDevNamesNameRoom) {
        const DevNamesRecord names = makeDevNames(driver, device, port, '\0');
        return {reinterpret_cast<const char*>(&names), kDevNamesSize};
    }
    QByteArray block(kDevNamesTextOffset, '\0');
    const auto offset = [&block] { return static_cast<quint16>(block.size()); };
    DevNamesRecord header;
    header.wDriverOffset = offset();
    block += driver + '\0';
    header.wDeviceOffset = offset();
    block += device + '\0';
    header.wOutputOffset = offset();
    block += port + '\0';
    std::memcpy(block.data(), &header, kDevNamesTextOffset);
    return block;
}

// The device name of a device-names block of `block.size()` bytes, where it is whole: in a
// longer block, or in the record with room to spare; nothing where it may have been cut.
inline std::optional<QByteArray> wholeDeviceNameOf(const QByteArray& block)
{
    if (block.size() < qsizetype(kDevNamesSize))
        return std::nullopt;
    const auto offsetAt = [&block](std::size_t field) {
        quint16 offset = 0;
        std::memcpy(&offset, block.constData() + field, sizeof offset);
        return offset;
    };
    const auto nameAt = [&block](quint16 offset) -> std::optional<QByteArray> {
        if (offset < kDevNamesTextOffset || offset >= block.size())
            return std::nullopt;
        const qsizetype end = block.indexOf('\0', offset);
        if (end < 0)
            return std::nullopt;
        return block.mid(offset, end - offset);
    };
    std::optional<QByteArray> device = nameAt(offsetAt(offsetof(DevNamesRecord, wDeviceOffset)));
    if (!device)
        return std::nullopt;
    if (block.size() > qsizetype(kDevNamesSize))
        return device;
    const std::optional<QByteArray> driver =
        nameAt(offsetAt(offsetof(DevNamesRecord, wDriverOffset)));
    const std::optional<QByteArray> port =
        nameAt(offsetAt(offsetof(DevNamesRecord, wOutputOffset)));
    if (!driver || !port || driver->size() + device->size() + port->size() >= kDevNamesNameRoom)
        return std::nullopt;
    return device;
}

// The face name of a font record.
inline QByteArray faceNameOf(const LogFontRecord& font)
{
    return bytesUpToNul(font.lfFaceName.data(), font.lfFaceName.size());
}

// The NUL-ended name at a record offset; empty when the offset lies outside the text area.
inline QByteArray devNamesText(const DevNamesRecord& names, quint16 offset)
{
    if (offset < kDevNamesTextOffset || offset >= kDevNamesSize)
        return {};
    return bytesUpToNul(names.text + (offset - kDevNamesTextOffset), kDevNamesSize - offset);
}
