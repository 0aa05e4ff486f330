#pragma once

#include <QByteArray>
#include <QtGlobal>

// The records the wrapper hands to the file dialogs and the folder browser. Narrow texts are
// held as byte strings in the locale's code set; a buffer's capacity counts characters of the
// text it carries. Addresses the wrapper never supplies (hooks, templates) are plain numbers
// that stay 0.

// Option bits of the file dialogs (record field Flags).
namespace FileDialogFlag {
constexpr quint32 ReadOnly = 0x00000001;  // in: read-only box checked; out: user checked it
constexpr quint32 OverwritePrompt = 0x00000002;  // save: ask before replacing an existing file
constexpr quint32 HideReadOnly = 0x00000004;  // open: no read-only box
constexpr quint32 NoChangeDir = 0x00000008;
constexpr quint32 ShowHelp = 0x00000010;
constexpr quint32 EnableHook = 0x00000020;
constexpr quint32 EnableTemplate = 0x00000040;
constexpr quint32 EnableTemplateHandle = 0x00000080;
constexpr quint32 NoValidate = 0x00000100;
constexpr quint32 AllowMultiSelect = 0x00000200;
constexpr quint32 ExtensionDifferent = 0x00000400;  // out: extension differs from the default one
constexpr quint32 PathMustExist = 0x00000800;
constexpr quint32 FileMustExist = 0x00001000;
constexpr quint32 CreatePrompt = 0x00002000;  // open: ask before accepting a missing file
constexpr quint32 NoReadOnlyReturn = 0x00008000;  // refuse read-only files
constexpr quint32 Explorer = 0x00080000;  // multi-select answers NUL-separated
}  // namespace FileDialogFlag

// The common file-dialog record, in its 76-byte form (last field lpTemplateName).
struct OpenFileNameRecord {
    quint32 lStructSize = 0;
    qint32 hwndOwner = 0;
    qint32 hInstance = 0;
    QByteArray lpstrFilter;  // description NUL pattern NUL ... NUL
    qint32 lpstrCustomFilter = 0;
    quint32 nMaxCustFilter = 0;
    quint32 nFilterIndex = 0;  // 1-based; in and out
    QByteArray lpstrFile;  // in: initial name; out: chosen path, NUL-ended
    quint32 nMaxFile = 0;
    QByteArray lpstrFileTitle;  // out: chosen name without folder, NUL-ended
    quint32 nMaxFileTitle = 0;
    QByteArray lpstrInitialDir;
    QByteArray lpstrTitle;  // empty: the dialog's own title
    quint32 Flags = 0;  // in: option bits; out: as the dialog leaves them
    quint16 nFileOffset = 0;  // out
    quint16 nFileExtension = 0;  // out
    QByteArray lpstrDefExt;  // empty: none
    qint32 lCustData = 0;
    qint32 lpfnHook = 0;
    qint32 lpTemplateName = 0;
};

// Option bits of the folder browser (record field ulFlags).
namespace BrowseFlag {
constexpr quint32 ReturnOnlyFileSystemDirs = 0x0001;
constexpr quint32 BrowseForComputer = 0x1000;
constexpr quint32 BrowseForPrinter = 0x2000;
constexpr quint32 BrowseIncludeFiles = 0x4000;
}  // namespace BrowseFlag

// The folder browser's record.
struct BrowseInfoRecord {
    qint32 hwndOwner = 0;
    qint32 pidlRoot = 0;  // item list of the root; 0: the whole name space
    qint32 pszDisplayName = 0;  // no display-name buffer
    QByteArray lpszTitle;  // instruction text shown above the tree
    quint32 ulFlags = 0;
    qint32 lpfn = 0;
    qint32 lParam = 0;
    qint32 iImage = 0;  // out
};
