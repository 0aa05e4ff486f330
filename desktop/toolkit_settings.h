#pragma once

#include <QString>

// The toolkit keeps its dialogs' own settings (the file dialogs' history, last folder, side
// bar and view, the colour dialog's custom colours) in its user settings file and reads them
// back in the next run. Here they live in a folder of this process, removed when it ends:
// nothing is read from the user's configuration and nothing is written to it. A process
// that is killed cannot remove its folder; the next start removes it.
namespace ToolkitSettings {
// Points the toolkit's settings at the process's own folder; those of earlier processes that
// are gone are removed once the event loop runs (at once without an application). Later
// calls change nothing. Call it before the first dialog is made.
void keepInProcess();
// The folder that holds them; empty before keepInProcess().
QString folder();
// Removes from `tempFolder` the settings folders this user's earlier processes left behind:
// real folders of this user whose process is gone. Links, other users' folders and those of
// running processes stay.
void removeLeftBehind(const QString& tempFolder);
}  // namespace ToolkitSettings
