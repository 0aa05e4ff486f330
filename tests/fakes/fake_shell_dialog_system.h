#pragma once

#include "dialogs/shell_dialog_system.h"

// Records the shell dialogs asked for and answers as scripted.
class FakeShellDialogSystem : public ShellDialogSystem {
public:
};
