#pragma once

#include <algorithm>

#include "dialogs/handle_table.h"
#include "dialogs/memory_blocks.h"
#include "dialogs/print_font_system.h"
#include "fake_message_boxes.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>

// Records the font and print dialogs asked for and answers as scripted. Memory blocks are
// real (MemoryBlocks), so tests can see every block that is left allocated; device contexts
// and fonts are counted the same way.
class FakePrintFontSystem : public PrintFontSystem {
public:
    struct Printer {
        QString device;
        QString driver = QStringLiteral("D");
        QString port = QStringLiteral("P");
        qint16 orientation = 1;
        qint16 duplex = 1;
        qint16 copies = 1;
        bool failDeviceName = false;
        bool failOrientation = false;
        bool failDuplex = false;  // the read
        bool failDriver = false;
        bool failPort = false;
        bool failSetCopies = false;
        bool failSetDuplex = false;
        bool failSetOrientation = false;
    };
    // What the font dialog was given: the record and the font record it pointed at.
    struct FontDialog {
        ChooseFontRecord record;
        LogFontRecord font;
    };
    // What the print dialog was given, with the contents of the two blocks at that moment.
    struct PrintDialog {
        PrintDlgRecord record;
        QByteArray devMode;  // empty when the block could not be read
        QByteArray devNames;
        qsizetype devModeBlockSize = 0;
        qsizetype devNamesBlockSize = 0;
    };

    // The printers, in the system's order, and the current one (-1: none installed).
    QList<Printer> printers;
    int current = -1;
    bool failInstalledPrinters = false;
    bool failSetCurrentPrinter = false;
    // Printer operations in the order they were made: "setCurrentPrinter 1",
    // "setPrinterCopies 3", "setPrinterDuplex 2", "setPrinterOrientation 2", "installedPrinters".
    QStringList calls;
    static QString noPrinterText() { return QStringLiteral("No printer is installed"); }

    // Font dialog: the answer, 0 by default (cancel). The handler may change both records.
    std::function<qint32(ChooseFontRecord&, LogFontRecord&)> onChooseFont;
    QList<FontDialog> fontDialogs;
    // Font making: createFontIndirect fails when set; the face name a context reports for a
    // font made from a record (default: the record's face name).
    bool failCreateFont = false;
    std::function<QByteArray(const QByteArray& requested)> resolveFace;
    // When set, getTextFace returns this value (and writes nothing beyond the NUL).
    std::function<qint32()> textFaceResult;
    QList<LogFontRecord> fontsMade;

    // Print dialog: the answer, 0 by default (cancel).
    std::function<qint32(PrintDlgRecord&)> onPrintDlg;
    QList<PrintDialog> printDialogs;

    // Blocks allocated by whoever calls globalAlloc; lock fails for the n-th block allocated
    // (1-based) when set.
    MemoryBlocks memory;
    QList<qint32> failLockOfAllocation;
    qint32 freedWhileLocked = 0;

    FakeMessageBoxes boxes;

    // Device contexts and fonts still alive (the stock font does not count).
    qsizetype liveDeviceContexts() const { return m_contexts.size(); }
    // A printer context as the print dialog returns it with ReturnDC.
    qint32 newPrinterContext() { return m_contexts.issue(Context {0, true, kStockFont}); }
    qsizetype liveFonts() const { return m_fonts.size(); }
    QList<qint32> contextOwners;  // hWnd of every getDC
    qint32 printerContextsReleased = 0;

    // Helpers for dialog handlers: a new block holding the record, and a block's contents.
    qint32 newBlock(const void* data, quint32 size);
    QByteArray blockBytes(qint32 handle);
    DevModeRecord devModeOf(qint32 handle);

    qint32 getDC(qint32 hWnd) override;
    bool releaseDC(qint32 hWnd, qint32 hDC) override;
    bool deleteDC(qint32 hDC) override;
    qint32 createFontIndirect(const LogFontRecord& font) override;
    qint32 selectObject(qint32 hDC, qint32 hObject) override;
    bool deleteObject(qint32 hObject) override;
    qint32 getTextFace(qint32 hDC, qint32 nCount, char* faceName) override;

    qint32 globalAlloc(quint32 uFlags, quint32 dwBytes) override;
    void* globalLock(qint32 hMem) override;
    bool globalUnlock(qint32 hMem) override;
    qint32 globalFree(qint32 hMem) override;
    quint32 globalSize(qint32 hMem) override
    {
        return static_cast<quint32>(std::max(memory.sizeOf(hMem), 0));
    }

    qint32 chooseFont(ChooseFontRecord& record) override;
    qint32 printDlg(PrintDlgRecord& record) override;

    QString printerDeviceName() override;
    QString printerDriverName() override;
    QString printerPort() override;
    qint16 printerOrientation() override;
    qint16 printerDuplex() override;
    void setPrinterCopies(qint16 copies) override;
    void setPrinterDuplex(qint16 duplex) override;
    void setPrinterOrientation(qint16 orientation) override;
    QStringList installedPrinters() override;
    void setCurrentPrinter(int index) override;

    MessageBoxes& messageBoxes() override { return boxes; }

    static constexpr qint32 kStockFont = 0x7F000001;

private:
    Printer& currentPrinter();
    struct Context {
        qint32 hWnd = 0;
        bool printer = false;
        qint32 selected = kStockFont;
    };
    HandleTable<Context> m_contexts {0x40000};
    HandleTable<LogFontRecord> m_fonts {0x50000};
    qint32 m_allocations = 0;
    QList<qint32> m_unlockable;
    QHash<qint32, int> m_selections;  // contexts each font is selected into
};
