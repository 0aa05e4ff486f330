#pragma once

#include "desktop/print/printer_facts.h"

#include <QtGlobal>

class PrintFontSystem;
class QString;
class QWidget;

// What the program and its print module (tallowick-print, everything that needs Qt Print
// Support or CUPS) hand each other. The module exports one C function, kPrintModuleEntry; the
// program calls it with what the module needs of the program's own state and gets the module's
// table back. Both sides are built from this header in the same build: a table of another
// build (another layout, another build id) is refused.

// Raised whenever the layout of either struct below changes.
inline constexpr quint32 kPrintModuleAbi = 1;

inline constexpr char kPrintModuleEntry[] = "tallowick_print_module";

// The program's side: its table of window handles, which the module resolves owners through.
struct PrintModuleHost {
    quint32 abi;
    const char* build;
    QWidget* (*resolveWindow)(qint32 handle);
    qint32 (*handleFor)(QWidget* window);
};

// The module's side.
struct PrintModuleTable {
    quint32 abi;
    const char* build;
    // The whole font and print system (QtPrintFontSystem); released with destroy.
    PrintFontSystem* (*create)();
    void (*destroy)(PrintFontSystem* system);
    // The installed printer of that name, for its property sheet; false when there is none.
    bool (*printerFacts)(const QString& name, PrinterFacts* facts);
};

// The entry point's type: nullptr for a host of another ABI or build.
using PrintModuleEntry = const PrintModuleTable* (*)(const PrintModuleHost* host);
