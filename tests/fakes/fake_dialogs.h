#pragma once

#include "dialogs/dialog_system.h"
#include "fake_file_dialog_system.h"
#include "fake_print_font_system.h"
#include "fake_shell_dialog_system.h"

// The three fake dialog services together, handing out the DialogSystem a Cdlg takes.
struct FakeDialogs {
    FakeDialogs() = default;
    FakeDialogs(const FakeDialogs&) = delete;
    FakeDialogs& operator=(const FakeDialogs&) = delete;

    DialogSystem system() { return DialogSystem {files, shell, printFont}; }

    FakeFileDialogSystem files;
    FakeShellDialogSystem shell;
    FakePrintFontSystem printFont;
};
