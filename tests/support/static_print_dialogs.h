#pragma once

#include "desktop/print/printer_facts.h"
#include "desktop/print/qt_print_font_system.h"
#include "desktop/qt_dialogs.h"
#include "dialogs/dialog_system.h"

// The real dialogs with the print code linked into the test (tallowick_print) in place of the
// print module: QtPrintFontSystem itself, open to the test, and the printers' property sheets
// read by PrinterFactsReader. The program's own path through the module is
// tests/desktop/print/test_print_module.cpp's.
class StaticPrintDialogs {
public:
    StaticPrintDialogs() { m_dialogs.shell.setPrinterLookup(&PrinterFactsReader::read); }
    StaticPrintDialogs(const StaticPrintDialogs&) = delete;
    StaticPrintDialogs& operator=(const StaticPrintDialogs&) = delete;

    DialogSystem system() { return DialogSystem {files, shell, printFont}; }

private:
    QtDialogs m_dialogs;

public:
    QtFileDialogSystem& files = m_dialogs.files;
    QtShellDialogSystem& shell = m_dialogs.shell;
    QtPrintFontSystem printFont;
};
