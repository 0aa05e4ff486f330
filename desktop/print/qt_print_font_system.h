/*
 * Joins memory blocks, device contexts, printers and message boxes behind the one PrintFontSystem
 * interface, mostly by passing each call to the member that owns the matter. The two dialogs are
 * where the members meet: printDlg() reads its input blocks from m_memory, puts the answer into
 * new ones there, and can make a printer context in m_contexts. Handles placed in a dialog record
 * must therefore come from this same object.
 */
#pragma once

#include <algorithm>

#include "desktop/print/qt_device_contexts.h"
#include "desktop/print/qt_printers.h"
#include "desktop/qt_message_boxes.h"
#include "dialogs/memory_blocks.h"
#include "dialogs/print_font_system.h"

// The font and print dialogs on this system: QFontDialog and QPrintDialog driven by the
// records, device contexts and fonts resolved through the system's font matching, memory
// blocks with an account of live blocks, and the printers of Qt Print Support (CUPS).
class QtPrintFontSystem : public PrintFontSystem {
public:
    qint32 getDC(qint32 hWnd) override { return m_contexts.getDC(hWnd); }
    bool releaseDC(qint32 hWnd, qint32 hDC) override { return m_contexts.releaseDC(hWnd, hDC); }
    bool deleteDC(qint32 hDC) override { return m_contexts.deleteDC(hDC); }
    qint32 createFontIndirect(const LogFontRecord& font) override
    {
        return m_contexts.createFontIndirect(font);
    }
    qint32 selectObject(qint32 hDC, qint32 hObject) override
    {
        return m_contexts.selectObject(hDC, hObject);
    }
    bool deleteObject(qint32 hObject) override { return m_contexts.deleteObject(hObject); }
    qint32 getTextFace(qint32 hDC, qint32 nCount, char* faceName) override
    {
        return m_contexts.getTextFace(hDC, nCount, faceName);
    }

    qint32 globalAlloc(quint32 uFlags, quint32 dwBytes) override
    {
        return m_memory.alloc(uFlags, dwBytes);
    }
    void* globalLock(qint32 hMem) override { return m_memory.lock(hMem); }
    bool globalUnlock(qint32 hMem) override { return m_memory.unlock(hMem); }
    qint32 globalFree(qint32 hMem) override { return m_memory.free(hMem); }
    quint32 globalSize(qint32 hMem) override
    {
        // A negative size is raised to 0 first, since -1 cast to unsigned would read as 4294967295
        // bytes.
        return static_cast<quint32>(std::max(m_memory.sizeOf(hMem), 0));
    }

    // Returns 1 once the answer is written, and 0 when the record has no font or the user cancels.
    qint32 chooseFont(ChooseFontRecord& record) override;
    // On 1 the given mode and names blocks have been freed and the record holds new handles, so
    // copies of the old ones are dead. On 0 the given blocks are still the caller's. The choice
    // goes into the record only; the current printer of m_printers does not change.
    qint32 printDlg(PrintDlgRecord& record) override;

    QString printerDeviceName() override { return m_printers.deviceName(); }
    QString printerDriverName() override { return m_printers.driverName(); }
    QString printerPort() override { return m_printers.port(); }
    qint16 printerOrientation() override { return m_printers.orientation(); }
    qint16 printerDuplex() override { return m_printers.duplex(); }
    // The printer setters throw SysError for a value they do not accept; they do not clamp it.
    void setPrinterCopies(qint16 copies) override { m_printers.setCopies(copies); }
    void setPrinterDuplex(qint16 duplex) override { m_printers.setDuplex(duplex); }
    void setPrinterOrientation(qint16 orientation) override
    {
        m_printers.setOrientation(orientation);
    }
    QStringList installedPrinters() override { return m_printers.installed(); }
    void setCurrentPrinter(int index) override { m_printers.makeCurrent(index); }

    MessageBoxes& messageBoxes() override { return m_boxes; }

    MemoryBlocks& memory() { return m_memory; }
    QtDeviceContexts& contexts() { return m_contexts; }
    QtPrinters& printers() { return m_printers; }

private:
    MemoryBlocks m_memory;
    QtDeviceContexts m_contexts;
    QtPrinters m_printers;
    QtMessageBoxes m_boxes;
};
