#pragma once

#include "desktop/files/qt_file_dialog_system.h"
#include "desktop/print/qt_print_font_system.h"
#include "desktop/shell/qt_shell_dialog_system.h"
#include "desktop/toolkit_settings.h"
#include "dialogs/dialog_system.h"

// The real dialog services of this system, in one place for the application. The toolkit's
// own dialog settings stay in the process (ToolkitSettings) before any of them exists.
class QtDialogs {
    struct SettingsInProcess {
        SettingsInProcess() { ToolkitSettings::keepInProcess(); }
    } m_settingsInProcess;

public:
    QtDialogs() = default;
    QtDialogs(const QtDialogs&) = delete;
    QtDialogs& operator=(const QtDialogs&) = delete;

    DialogSystem system() { return DialogSystem {files, shell, printFont}; }

    QtFileDialogSystem files;
    QtShellDialogSystem shell;
    QtPrintFontSystem printFont;
};
