/*
 * Plays the font, memory and printer services in memory, with handles for contexts, fonts and
 * blocks, and lets test handlers answer the dialogs. m_selections ties contexts to fonts:
 * selectObject, releaseDC and deleteDC update the counts, and deleteObject refuses a font that is
 * still selected. Printer getters and setters work on the entry that currentPrinter finds and
 * throw SysError when there is none or the matching fail flag is set.
 */
#include "fake_print_font_system.h"

#include "platform/sys_error.h"

#include <algorithm>
#include <cstring>

// Returns the block unlocked and owned by the caller; data must hold at least size bytes.
qint32 FakePrintFontSystem::newBlock(const void* data, quint32 size)
{
    const qint32 block = memory.alloc(MemoryFlag::Movable | MemoryFlag::ZeroInit, size);
    std::memcpy(memory.lock(block), data, size);
    memory.unlock(block);
    return block;
}

// Returns a copy that outlives the block, or an empty array when the handle cannot be locked. It
// locks through memory directly, so blocks that globalLock is scripted to refuse can still be
// read.
QByteArray FakePrintFontSystem::blockBytes(qint32 handle)
{
    void* at = memory.lock(handle);
    if (!at)
        return {};
    const QByteArray bytes(static_cast<const char*>(at), memory.sizeOf(handle));
    memory.unlock(handle);
    return bytes;
}

DevModeRecord FakePrintFontSystem::devModeOf(qint32 handle)
{
    DevModeRecord mode;
    const QByteArray bytes = blockBytes(handle);
    // The smaller size wins: a longer block is cut to the record, a shorter one fills only its
    // front.
    std::memcpy(&mode, bytes.constData(),
                std::min<std::size_t>(sizeof(mode), std::size_t(bytes.size())));
    return mode;
}

qint32 FakePrintFontSystem::getDC(qint32 hWnd)
{
    contextOwners.append(hWnd);
    return m_contexts.issue(Context {hWnd, false, kStockFont});
}

bool FakePrintFontSystem::releaseDC(qint32 hWnd, qint32 hDC)
{
    const Context* dc = m_contexts.resolve(hDC);
    if (!dc || dc->printer || dc->hWnd != hWnd)
        return false;
    // Must come before the release, which removes the entry that dc points to.
    --m_selections[dc->selected];
    return m_contexts.release(hDC);
}

bool FakePrintFontSystem::deleteDC(qint32 hDC)
{
    const Context* dc = m_contexts.resolve(hDC);
    if (!dc || !dc->printer)
        return false;
    --m_selections[dc->selected];
    ++printerContextsReleased;
    return m_contexts.release(hDC);
}

qint32 FakePrintFontSystem::createFontIndirect(const LogFontRecord& font)
{
    // Logged before the scripted failure, so fontsMade also holds requests that produced no font.
    fontsMade.append(font);
    if (failCreateFont)
        return 0;
    return m_fonts.issue(font);
}

qint32 FakePrintFontSystem::selectObject(qint32 hDC, qint32 hObject)
{
    Context* dc = m_contexts.resolve(hDC);
    if (!dc || (hObject != kStockFont && !m_fonts.contains(hObject)))
        return 0;
    // The caller needs the previous object to put it back before deleting its own font. Selecting
    // the same font again lowers and raises one count, so nothing changes.
    const qint32 previous = dc->selected;
    dc->selected = hObject;
    --m_selections[previous];
    ++m_selections[hObject];
    return previous;
}

bool FakePrintFontSystem::deleteObject(qint32 hObject)
{
    // Answered before the counts are read, because contexts start with the stock font selected
    // without counting it.
    if (hObject == kStockFont)
        return true;
    if (m_selections.value(hObject) > 0)
        return false;
    return m_fonts.release(hObject);
}

qint32 FakePrintFontSystem::getTextFace(qint32 hDC, qint32 nCount, char* faceName)
{
    const Context* dc = m_contexts.resolve(hDC);
    if (!dc || nCount <= 0 || !faceName)
        return 0;
    if (textFaceResult) {
        faceName[0] = '\0';
        return textFaceResult();
    }
    // Stays the answer while the stock font is selected, as that handle is not in m_fonts.
    QByteArray face = "System";
    if (const LogFontRecord* font = m_fonts.resolve(dc->selected)) {
        face = faceNameOf(*font);
        if (resolveFace)
            face = resolveFace(face);
    }
    // One byte is kept for the NUL: "System" with nCount 4 writes "Sys" and returns 3.
    const qsizetype n = std::min<qsizetype>(face.size(), nCount - 1);
    std::memcpy(faceName, face.constData(), static_cast<std::size_t>(n));
    faceName[n] = '\0';
    return static_cast<qint32>(n);
}

qint32 FakePrintFontSystem::globalAlloc(quint32 uFlags, quint32 dwBytes)
{
    const qint32 block = memory.alloc(uFlags, dwBytes);
    // Counts failed allocations too, while newBlock bypasses the count. With failLockOfAllocation
    // holding 2, the block from the second globalAlloc call cannot be locked.
    ++m_allocations;
    if (block != 0 && failLockOfAllocation.contains(m_allocations))
        m_unlockable.append(block);
    return block;
}

void* FakePrintFontSystem::globalLock(qint32 hMem)
{
    if (m_unlockable.contains(hMem))
        return nullptr;
    return memory.lock(hMem);
}

bool FakePrintFontSystem::globalUnlock(qint32 hMem)
{
    return memory.unlock(hMem);
}

qint32 FakePrintFontSystem::globalFree(qint32 hMem)
{
    // Only counted, not refused: the free goes on to memory either way.
    if (memory.lockCount(hMem) > 0)
        ++freedWhileLocked;
    return memory.free(hMem);
}

qint32 FakePrintFontSystem::chooseFont(ChooseFontRecord& record)
{
    // The font is copied before the handler runs, since the handler may change it in place. A null
    // lpLogFont is logged as an empty record and the dialog counts as cancelled.
    fontDialogs.append({record, record.lpLogFont ? *record.lpLogFont : LogFontRecord {}});
    if (!onChooseFont || !record.lpLogFont)
        return 0;
    return onChooseFont(record, *record.lpLogFont);
}

qint32 FakePrintFontSystem::printDlg(PrintDlgRecord& record)
{
    // Taken before onPrintDlg runs, because the handler may change, free or replace both blocks.
    PrintDialog given {record, blockBytes(record.hDevMode), blockBytes(record.hDevNames),
                       memory.sizeOf(record.hDevMode), memory.sizeOf(record.hDevNames)};
    printDialogs.append(given);
    return onPrintDlg ? onPrintDlg(record) : 0;
}

// Returns a reference into printers, so what the setters store is visible to the test there.
FakePrintFontSystem::Printer& FakePrintFontSystem::currentPrinter()
{
    if (current < 0 || current >= printers.size())
        throw SysError(ErrorNumber::PrinterInfo, noPrinterText());
    return printers[current];
}

QString FakePrintFontSystem::printerDeviceName()
{
    Printer& p = currentPrinter();
    if (p.failDeviceName)
        throw SysError(ErrorNumber::PrinterInfo, QStringLiteral("device name unreadable"));
    return p.device;
}

QString FakePrintFontSystem::printerDriverName()
{
    Printer& p = currentPrinter();
    if (p.failDriver)
        throw SysError(ErrorNumber::PrinterInfo, QStringLiteral("driver name unreadable"));
    return p.driver;
}

QString FakePrintFontSystem::printerPort()
{
    Printer& p = currentPrinter();
    if (p.failPort)
        throw SysError(ErrorNumber::PrinterInfo, QStringLiteral("port unreadable"));
    return p.port;
}

qint16 FakePrintFontSystem::printerOrientation()
{
    Printer& p = currentPrinter();
    if (p.failOrientation)
        throw SysError(ErrorNumber::PrinterInfo, QStringLiteral("orientation unreadable"));
    return p.orientation;
}

qint16 FakePrintFontSystem::printerDuplex()
{
    Printer& p = currentPrinter();
    if (p.failDuplex)
        throw SysError(ErrorNumber::PrinterInfo, QStringLiteral("duplex unreadable"));
    return p.duplex;
}

void FakePrintFontSystem::setPrinterCopies(qint16 copies)
{
    // Logged before anything can throw, so calls also lists failed attempts; a failure leaves the
    // printer's value as it was.
    calls.append(QStringLiteral("setPrinterCopies %1").arg(copies));
    Printer& p = currentPrinter();
    if (p.failSetCopies)
        throw SysError(ErrorNumber::PrinterError);
    p.copies = copies;
}

void FakePrintFontSystem::setPrinterDuplex(qint16 duplex)
{
    calls.append(QStringLiteral("setPrinterDuplex %1").arg(duplex));
    Printer& p = currentPrinter();
    if (p.failSetDuplex)
        throw SysError(ErrorNumber::PrinterError);
    p.duplex = duplex;
}

void FakePrintFontSystem::setPrinterOrientation(qint16 orientation)
{
    calls.append(QStringLiteral("setPrinterOrientation %1").arg(orientation));
    Printer& p = currentPrinter();
    if (p.failSetOrientation)
        throw SysError(ErrorNumber::PrinterError);
    p.orientation = orientation;
}

QStringList FakePrintFontSystem::installedPrinters()
{
    calls.append(QStringLiteral("installedPrinters"));
    if (failInstalledPrinters)
        throw SysError(ErrorNumber::PrinterError);
    // The position in this list is the index that setCurrentPrinter takes.
    QStringList names;
    for (const Printer& p : printers)
        names.append(p.device);
    return names;
}

void FakePrintFontSystem::setCurrentPrinter(int index)
{
    calls.append(QStringLiteral("setCurrentPrinter %1").arg(index));
    // With two printers 0 and 1 are accepted, while -1 and 2 throw and leave the current printer
    // unchanged.
    if (failSetCurrentPrinter || index < 0 || index >= printers.size())
        throw SysError(ErrorNumber::PrinterError);
    current = index;
}
