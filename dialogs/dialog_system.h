#pragma once

#include "dialogs/file_dialog_system.h"
#include "dialogs/print_font_system.h"
#include "dialogs/shell_dialog_system.h"

// Everything the dialog wrapper asks of the system.
struct DialogSystem {
    FileDialogSystem& files;
    ShellDialogSystem& shell;
    PrintFontSystem& printFont;
};
