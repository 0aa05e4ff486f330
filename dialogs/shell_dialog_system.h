#pragma once

#include "dialogs/shell_records.h"

#include <QByteArray>
#include <QtGlobal>

// The shell prompts, the change-icon, property and about dialogs, help and the colour dialog.
// Narrow texts are byte strings in the locale's code set; windows and icons are 32-bit
// handles, 0 is none. Every dialog returns when the user closes it.
class ShellDialogSystem {
public:
    virtual ~ShellDialogSystem() = default;

    // The shut-down prompt: asks the user and, on confirmation, asks the session to power off.
    virtual void shutDownPrompt(qint32 hwndOwner) = 0;
    // The restart prompt with the caller's text; option: RestartOption bits (0 to 7).
    virtual qint32 restartPrompt(qint32 hwndOwner, const QByteArray& prompt, qint32 option) = 0;
    // The run dialog; workingFolder 0 is none; option: RunOption bits (0 to 15).
    virtual void runDialog(qint32 hwndOwner, qint32 hIcon, qint32 workingFolder,
                           const QByteArray& title, const QByteArray& prompt, qint32 option) = 0;
    // The format-drive dialog; returns a FormatResult value or the format's own answer.
    virtual qint32 formatDrive(qint32 hwndOwner, qint32 drive, qint32 formatId, qint32 options) = 0;

    // The change-icon dialog. pathBuffer holds `capacity` characters: in, the initial path
    // padded with NULs; out, the chosen file's path ended by a NUL. iconIndex is in and out.
    // Non-zero when the user confirmed a choice.
    virtual qint32 pickIcon(qint32 hwndOwner, QByteArray& pathBuffer, qint32 capacity,
                            qint32& iconIndex) = 0;
    // Makes up to `count` large and small icons from the icon `index` of `file`; returns how
    // many icons it made (then *largeIcon and *smallIcon hold new handles).
    virtual qint32 extractIconEx(const QByteArray& file, qint32 index, qint32* largeIcon,
                                 qint32* smallIcon, qint32 count) = 0;
    // A new, independent handle for the same icon; 0 when hIcon is no icon.
    virtual qint32 copyIcon(qint32 hIcon) = 0;
    // Releases an icon; false when hIcon is no icon.
    virtual bool destroyIcon(qint32 hIcon) = 0;

    // The property sheet of a printer or a file-system object, opened on the named page.
    virtual void objectProperties(qint32 hwndOwner, qint32 kind, const QByteArray& objectName,
                                  const QByteArray& pageName) = 0;
    // Starts a command line without waiting for it; never through a shell. Throws SysError
    // (ErrorNumber::CannotStart) when its program cannot be started.
    virtual void runCommandLine(const QByteArray& commandLine, qint32 windowStyle) = 0;

    // The about box.
    virtual void shellAbout(qint32 hwndOwner, const QByteArray& appName,
                            const QByteArray& otherText, qint32 hIcon) = 0;
    // The help engine; non-zero when it did what the command asks.
    virtual qint32 winHelp(qint32 hwndOwner, const QByteArray& helpFile, qint32 command,
                           qint32 data) = 0;
    // The colour dialog; non-zero when a colour was chosen (then in rgbResult).
    virtual qint32 chooseColor(ChooseColorRecord& record) = 0;
};
