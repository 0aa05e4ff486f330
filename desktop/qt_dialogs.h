#pragma once

#include "desktop/files/qt_file_dialog_system.h"
#include "desktop/print_module.h"
#include "desktop/qt_message_boxes.h"
#include "desktop/shell/qt_shell_dialog_system.h"
#include "desktop/toolkit_settings.h"
#include "dialogs/dialog_system.h"

#include <QStringList>

#include <utility>

// The real dialog services of this system, in one place for the application. The toolkit's
// own dialog settings stay in the process (ToolkitSettings) before any of them exists. The
// font and print dialogs and the printers' property sheets live in the print module, loaded
// at their first use.
class QtDialogs {
    struct SettingsInProcess {
        SettingsInProcess() { ToolkitSettings::keepInProcess(); }
    } m_settingsInProcess;

public:
    // The print module from its fixed places (PrintModule::defaultPlaces).
    QtDialogs() { connectPrinterSheet(); }
    // The print module from `printModulePlaces` instead.
    explicit QtDialogs(QStringList printModulePlaces) : printModule(std::move(printModulePlaces))
    {
        connectPrinterSheet();
    }
    QtDialogs(const QtDialogs&) = delete;
    QtDialogs& operator=(const QtDialogs&) = delete;

    DialogSystem system() { return DialogSystem {files, shell, printFont}; }

    QtFileDialogSystem files;
    QtShellDialogSystem shell;
    PrintModule printModule;
    QtMessageBoxes printBoxes;  // the print dialog's failures without the module
    ModulePrintFontSystem printFont {printModule, printBoxes};

private:
    void connectPrinterSheet()
    {
        shell.setPrinterLookup(
            [this](const QString& name) { return printModule.printerFacts(name); });
    }
};
