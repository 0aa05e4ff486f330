#pragma once

#include "dialogs/dialog_system.h"
#include "dialogs/file_dialog_records.h"

#include <QString>
#include <QtGlobal>

class CdlgTestAccess;

// Wrapper over the system's common and shell dialogs: set properties, call one Show method,
// read the answer back from properties. Failures, and cancels where CancelError asks for
// them (SysError number ErrorNumber::CancelError), go to the caller as SysError.
class Cdlg {
public:
    // What ShowSave leaves in FileName when the dialog was cancelled with CancelError set.
    static inline const QString SaveCancelMarker = QStringLiteral("999999999");

    explicit Cdlg(const DialogSystem& system);

    void setCancelError(bool cancelError);
    [[nodiscard]] bool CancelError() const;
    [[nodiscard]] qint32 hOwner() const;
    void sethOwner(qint32 owner);
    [[nodiscard]] qint32 flags() const;
    void setflags(qint32 flags);
    [[nodiscard]] QString DialogTitle() const;
    void setDialogTitle(const QString& title);
    [[nodiscard]] QString DialogPrompt() const;
    void setDialogPrompt(const QString& prompt);
    [[nodiscard]] QString AppName() const;
    void setAppName(const QString& appName);
    void sethIcon(qint32 icon);
    [[nodiscard]] qint32 hIcon() const;
    [[nodiscard]] bool Bold() const;
    void setBold(bool bold);
    [[nodiscard]] QString FontName() const;
    void setFontName(const QString& name);
    [[nodiscard]] qint32 FontSize() const;
    void setFontSize(qint32 size);
    [[nodiscard]] bool Italic() const;
    void setItalic(bool italic);
    [[nodiscard]] bool StrikeThru() const;
    void setStrikeThru(bool strikeThru);
    [[nodiscard]] bool Underline() const;
    void setUnderline(bool underline);
    [[nodiscard]] QString DefaultExt() const;
    void setDefaultExt(const QString& extension);
    [[nodiscard]] QString FileName() const;
    void setFileName(const QString& fileName);
    [[nodiscard]] QString FileTitle() const;
    void setFileTitle(const QString& title);
    [[nodiscard]] QString Filter() const;
    void setFilter(const QString& filter);
    [[nodiscard]] qint32 FilterIndex() const;
    void setFilterIndex(qint32 index);
    [[nodiscard]] QString InitDir() const;
    void setInitDir(const QString& folder);
    [[nodiscard]] qint32 HelpCommand() const;
    void setHelpCommand(qint32 command);
    [[nodiscard]] QString HelpFile() const;
    void setHelpFile(const QString& file);
    [[nodiscard]] qint32 HelpKey() const;
    void setHelpKey(qint32 key);
    [[nodiscard]] qint32 RGBResult() const;
    void setRGBResult(qint32 rgb);

    void ShowShutDown();
    void ShowRestart();
    // A non-zero icon argument is the run dialog's icon; 0 (omitted) uses the hIcon property.
    void ShowRun(qint32 icon = 0);
    qint32 ShowFormat(qint32 drive = 0, qint32 formatId = 0, qint32 options = 0);
    // ShowIcon's FileName, ShowObjectProp's object name and ShowHelp's HelpFile go to the system
    // exactly: one the code set cannot hold fails (BadFileName) before any dialog.
    void ShowIcon(bool largeIcon = false);
    // Folder browser rooted at topFolder (empty: the whole file system); the chosen folder
    // comes back in InitDir. A cancel changes nothing and is never reported.
    void ShowFolder(const QString& topFolder = QString());
    void ShowObjectProp(const QString& objectName = QString(), const QString& tab = QString());
    void ShowAbout();
    // File dialogs: the answer comes back in FileName (full path) and FileTitle (its name).
    // A FileName over 255 characters fails (InvalidArgument), a Filter over 32,767 characters
    // too (Overflow), both before any dialog. On a cancel with CancelError set, ShowOpen raises
    // SysError number ErrorNumber::CancelError ("Cancel was selected") and ShowSave sets
    // FileName to "999999999"; otherwise a cancel changes nothing.
    void ShowOpen();
    void ShowSave();
    // Hands the caller's HelpKey to the help engine as its data value; HelpKey is not changed.
    void ShowHelp();
    void ShowColor();
    void ShowFont();
    void ShowPrinter();

private:
    friend class CdlgTestAccess;

    void PrepareFileDialog();

    qint32 LastResult = 0;
    OpenFileNameRecord m_fileDialog;
    QString m_FileName;
    QString m_FileTitle;
    qint32 m_hOwner = 0;
    QString m_DialogTitle;
    QString m_Filter;
    QString m_InitDir;
    QString m_DefaultExt;
    qint32 m_FilterIndex = 0;
    QString m_HelpFile;
    qint32 m_HelpCommand = 0;
    qint32 m_HelpKey = 0;
    qint32 m_RGBResult = 0;
    bool m_Italic = false;
    bool m_Underline = false;
    bool m_StrikeThru = false;
    QString m_FontName;
    qint32 m_FontSize = 0;
    bool m_Bold = false;
    QString m_DialogPrompt;
    qint32 m_flags = 0;
    bool m_CancelError = false;
    qint32 m_hIcon = 0;
    QString m_AppName;

    // Not state: the system services the dialogs run on.
    DialogSystem m_system;
};
