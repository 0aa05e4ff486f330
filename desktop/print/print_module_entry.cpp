// The entry point of the print module (tallowick-print): the one symbol it exports. The
// module's window handles are the program's, reached through the host it is given.
#include "desktop/print/qt_print_font_system.h"
#include "desktop/print_module_abi.h"
#include "desktop/window_handles.h"

#include <cstring>

#ifndef TALLOWICK_PRINT_MODULE_BUILD
#error "TALLOWICK_PRINT_MODULE_BUILD names the build the module belongs to"
#endif

namespace {

PrintModuleHost g_host {};

PrintFontSystem* create()
{
    return new QtPrintFontSystem;
}

void destroy(PrintFontSystem* system)
{
    delete system;
}

bool printerFacts(const QString& name, PrinterFacts* facts)
{
    std::optional<PrinterFacts> found = PrinterFactsReader::read(name);
    if (!found || !facts)
        return false;
    *facts = std::move(*found);
    return true;
}

const PrintModuleTable kTable {kPrintModuleAbi, TALLOWICK_PRINT_MODULE_BUILD, &create, &destroy,
                               &printerFacts};

}  // namespace

// In place of desktop/window_handles.cpp, which the module leaves out: a second table would
// know none of the program's windows.
namespace WindowHandles {

qint32 handleFor(QWidget* window)
{
    return g_host.handleFor ? g_host.handleFor(window) : 0;
}

QWidget* resolve(qint32 handle)
{
    return g_host.resolveWindow ? g_host.resolveWindow(handle) : nullptr;
}

}  // namespace WindowHandles

extern "C" __attribute__((visibility("default"))) const PrintModuleTable*
tallowick_print_module(const PrintModuleHost* host)
{
    if (!host || host->abi != kPrintModuleAbi || !host->build ||
        std::strcmp(host->build, TALLOWICK_PRINT_MODULE_BUILD) != 0 || !host->resolveWindow ||
        !host->handleFor)
        return nullptr;
    g_host = *host;
    return &kTable;
}
