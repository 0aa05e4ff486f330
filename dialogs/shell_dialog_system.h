#pragma once

// The shell prompts, the change-icon, property and about dialogs, help and the colour dialog.
class ShellDialogSystem {
public:
    virtual ~ShellDialogSystem() = default;
};
