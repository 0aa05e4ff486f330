#pragma once

#include <QtGlobal>

#include <array>

// The records and values the wrapper hands to the shell dialogs, help and the colour dialog.
// Our own definitions; handles (windows, icons) are 32-bit numbers, 0 is none.

// Option bits of the colour dialog (record field Flags).
namespace ColorFlag {
constexpr quint32 RgbInit = 0x1;  // start on the record's colour
constexpr quint32 FullOpen = 0x2;  // open with the custom colour part shown
constexpr quint32 PreventFullOpen = 0x4;  // never show the custom colour part
constexpr quint32 ShowHelp = 0x8;
}  // namespace ColorFlag

// Sixteen custom colours, each 0x00BBGGRR.
using CustomColorTable = std::array<quint32, 16>;

// The colour-dialog record; its declared size is 36 bytes (nine 32-bit fields).
struct ChooseColorRecord {
    quint32 lStructSize = 0;
    qint32 hwndOwner = 0;
    qint32 hInstance = 0;
    quint32 rgbResult = 0;  // in: initial colour; out: chosen colour, 0x00BBGGRR
    CustomColorTable* lpCustColors = nullptr;  // in and out
    quint32 Flags = 0;
    qint32 lCustData = 0;
    qint32 lpfnHook = 0;
    qint32 lpTemplateName = 0;
};
constexpr quint32 kChooseColorRecordSize = 36;

// Option value of the restart prompt (0 to 7): what the session is asked to do once the
// user confirms. 0 logs the user out, 1 powers off, 2 restarts (and wins over 1); 4,
// "force", is not honoured: the session always lets the applications close as usual.
namespace RestartOption {
constexpr qint32 LogOff = 0x0;
constexpr qint32 PowerOff = 0x1;
constexpr qint32 Reboot = 0x2;
constexpr qint32 Force = 0x4;
}  // namespace RestartOption

// Option value of the run dialog (0 to 15).
namespace RunOption {
constexpr qint32 NoBrowse = 0x1;  // no browse button
constexpr qint32 NoDefault = 0x2;  // the command box starts empty
constexpr qint32 CalcDirectory = 0x4;  // start the program in its own folder
constexpr qint32 NoLabel = 0x8;  // no prompt text
}  // namespace RunOption

// Object kinds of the property sheet.
namespace ObjectKind {
constexpr qint32 Printer = 1;
constexpr qint32 Path = 2;
}  // namespace ObjectKind

// Window style for a started command line.
constexpr qint32 kShowNormal = 1;  // normal size, with the focus

// Return values of the format dialog.
namespace FormatResult {
constexpr qint32 Error = -1;  // the last format failed
constexpr qint32 Cancel = -2;  // cancelled
constexpr qint32 NoFormat = -3;  // the drive cannot be formatted
}  // namespace FormatResult

// Help commands with a meaning of their own; every other command shows the help file.
namespace HelpCommandValue {
constexpr qint32 Quit = 2;  // close the help file: nothing to do here
}  // namespace HelpCommandValue

// Capacity of the change-icon dialog's path buffer, in characters.
constexpr int kIconPathCapacity = 260;
