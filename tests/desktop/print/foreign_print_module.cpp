// A print module of another build: its entry point answers with a table the program must
// refuse (test_print_module).
#include "desktop/print_module_abi.h"

namespace {

const PrintModuleTable kTable {kPrintModuleAbi, "another build", nullptr, nullptr, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) const PrintModuleTable*
tallowick_print_module(const PrintModuleHost* /*host*/)
{
    return &kTable;
}
