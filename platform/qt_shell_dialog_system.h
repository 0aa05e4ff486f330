#pragma once

#include "dialogs/shell_dialog_system.h"

// The shell dialogs on this system.
class QtShellDialogSystem : public ShellDialogSystem {
public:
};
