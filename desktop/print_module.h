#pragma once

#include "desktop/print/printer_facts.h"
#include "dialogs/print_font_system.h"

#include <QString>
#include <QStringList>

#include <optional>

struct PrintModuleTable;

// The print module (tallowick-print): the code that needs Qt Print Support or CUPS, loaded on
// first use, so that the program's start loads neither. It is looked for in fixed places only,
// never the current folder or a place named by the environment. A module that is missing or of
// another build is left alone with one warning in the log (tallowick.print); printing and the
// font dialog then fail as they do without a print system.
class PrintModule {
public:
    // The installed place relative to the executable's folder, then the executable's folder
    // itself (the build tree).
    static QStringList defaultPlaces();

    // Looks in defaultPlaces(), worked out at the first load.
    PrintModule() = default;
    // Looks in `places` (module files, in order) instead.
    explicit PrintModule(QStringList places) : m_places(std::move(places)) {}
    // The library stays loaded: the toolkit may keep objects of it to the end of the process.
    ~PrintModule() = default;
    PrintModule(const PrintModule&) = delete;
    PrintModule& operator=(const PrintModule&) = delete;

    // The module's table, loading it on the first call; nullptr when it cannot be loaded.
    const PrintModuleTable* table();
    // Whether a load was tried, and whether it worked (no load is tried for these).
    [[nodiscard]] bool tried() const { return m_tried; }
    [[nodiscard]] bool loaded() const { return m_table != nullptr; }

    // The installed printer of that name, through the module; nullopt when there is none or
    // the module cannot be loaded.
    std::optional<PrinterFacts> printerFacts(const QString& name);

private:
    const PrintModuleTable* load();

    std::optional<QStringList> m_places;
    bool m_tried = false;
    const PrintModuleTable* m_table = nullptr;
};

// The font and print system of the program: forwards every call to the module's own
// QtPrintFontSystem, made at the first call. Without the module there is no printer to read
// (ErrorNumber::PrinterInfo), no context, font or block, and no dialog.
class ModulePrintFontSystem : public PrintFontSystem {
public:
    // `module` and `boxes` are not owned; `boxes` tells the print dialog's failures where the
    // module is missing.
    ModulePrintFontSystem(PrintModule& module, MessageBoxes& boxes);
    ~ModulePrintFontSystem() override;
    ModulePrintFontSystem(const ModulePrintFontSystem&) = delete;
    ModulePrintFontSystem& operator=(const ModulePrintFontSystem&) = delete;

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
    quint32 globalSize(qint32 hMem) override;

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

    MessageBoxes& messageBoxes() override;

private:
    // The module's system, made on the first call; nullptr without the module.
    PrintFontSystem* target();
    // The module's system, or SysError(ErrorNumber::PrinterInfo) without it.
    PrintFontSystem& printers();

    PrintModule& m_module;
    MessageBoxes& m_boxes;
    PrintFontSystem* m_system = nullptr;
};
