#pragma once

#include "dialogs/print_font_records.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

class MessageBoxes;

// The font and print dialogs with the device contexts, fonts, memory blocks and printers
// they work on. Handles are 32-bit numbers, 0 meaning none or failure.
class PrintFontSystem {
public:
    virtual ~PrintFontSystem() = default;

    // Device contexts and fonts.
    // A context of the window (of the screen for 0); 0 on failure.
    virtual qint32 getDC(qint32 hWnd) = 0;
    // Releases a context from getDC; false when it was not one.
    virtual bool releaseDC(qint32 hWnd, qint32 hDC) = 0;
    // Releases a printer context that the print dialog returned; false when it was not one.
    virtual bool deleteDC(qint32 hDC) = 0;
    // A font made from the record; 0 when none can be made.
    virtual qint32 createFontIndirect(const LogFontRecord& font) = 0;
    // Makes the object the context's current one; returns the one it replaced, 0 on failure.
    virtual qint32 selectObject(qint32 hDC, qint32 hObject) = 0;
    // Releases a font; false when it is unknown or still selected into a context.
    virtual bool deleteObject(qint32 hObject) = 0;
    // Writes the face name of the context's current font, at most nCount - 1 bytes and a NUL,
    // into faceName; returns the number of bytes written without the NUL, 0 on failure.
    virtual qint32 getTextFace(qint32 hDC, qint32 nCount, char* faceName) = 0;

    // Memory blocks (MemoryFlag bits).
    virtual qint32 globalAlloc(quint32 uFlags, quint32 dwBytes) = 0;  // 0 on failure
    virtual void* globalLock(qint32 hMem) = 0;  // nullptr on failure
    virtual bool globalUnlock(qint32 hMem) = 0;  // true while still locked
    virtual qint32 globalFree(qint32 hMem) = 0;  // 0 when released
    virtual quint32 globalSize(qint32 hMem) = 0;  // its bytes; 0 for no block

    // The dialogs: non-zero when the user confirmed, with the answer in the records;
    // 0 on cancel or failure.
    virtual qint32 chooseFont(ChooseFontRecord& record) = 0;
    virtual qint32 printDlg(PrintDlgRecord& record) = 0;

    // The application's current printer. Every read and write raises SysError on failure
    // (no printer installed among them).
    virtual QString printerDeviceName() = 0;
    virtual QString printerDriverName() = 0;
    virtual QString printerPort() = 0;
    virtual qint16 printerOrientation() = 0;  // PrinterOrientation values
    virtual qint16 printerDuplex() = 0;  // PrinterDuplex values
    virtual void setPrinterCopies(qint16 copies) = 0;
    virtual void setPrinterDuplex(qint16 duplex) = 0;
    virtual void setPrinterOrientation(qint16 orientation) = 0;
    // The installed printers' device names in the system's order; makes one of them current.
    virtual QStringList installedPrinters() = 0;
    virtual void setCurrentPrinter(int index) = 0;

    // Where the print dialog's failures are told.
    virtual MessageBoxes& messageBoxes() = 0;
};
