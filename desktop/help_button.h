#pragma once

#include <QString>

class QDialog;

// The Help button a dialog's record asks for. Nothing of ours answers the owner's side of a
// help request, so the button shows the dialog's own short help in a box over the dialog,
// which stays open as it was.
namespace HelpButton {

// Adds the button, captioned "Справка", to the dialog's row of buttons; false when the dialog
// has none.
bool add(QDialog& dialog, const QString& help);

// The help each dialog shows.
QString fileOpenHelp();
QString fileSaveHelp();
QString colorHelp();
QString printHelp();
QString printSetupHelp();

}  // namespace HelpButton
