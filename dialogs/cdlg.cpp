#include "dialogs/cdlg.h"

#include "dialogs/narrow_path.h"
#include "platform/narrow_text.h"
#include "platform/sys_error.h"

namespace {

constexpr quint32 kFileDialogRecordSize = 76;
constexpr int kNameBufferLength = 255;
constexpr int kPathBufferLength = 260;
// The filter scan counts with a signed 16-bit counter.
constexpr qsizetype kMaxFilterLength = 32767;
// Hook and template bits: the class supplies neither.
constexpr quint32 kHookAndTemplateBits = FileDialogFlag::EnableHook |
    FileDialogFlag::EnableTemplate | FileDialogFlag::EnableTemplateHandle;
constexpr qint32 kBrowseBits = 0x7001;

// The text of a returned narrow buffer before its first NUL; false when it holds none.
bool textBeforeNul(const QByteArray& buffer, QString& text)
{
    // Without a NUL the target text is left untouched, so the property keeps its earlier value.
    if (!buffer.contains('\0'))
        return false;
    text = NarrowText::decodePathUpToNul(buffer);
    return true;
}

// Releases an item list when the method leaves, whatever way it leaves.
class ItemListGuard {
public:
    ItemListGuard(FileDialogSystem& files, qint32 itemList) : m_files(files), m_itemList(itemList)
    {}
    ~ItemListGuard() { m_files.freeItemList(m_itemList); }
    // A copied guard would free the same list twice.
    ItemListGuard(const ItemListGuard&) = delete;
    ItemListGuard& operator=(const ItemListGuard&) = delete;

private:
    FileDialogSystem& m_files;
    qint32 m_itemList;
};

}  // namespace

Cdlg::Cdlg(const DialogSystem& system) : m_system(system) {}

void Cdlg::setCancelError(bool cancelError)
{
    m_CancelError = cancelError;
}
bool Cdlg::CancelError() const
{
    return m_CancelError;
}
qint32 Cdlg::hOwner() const
{
    return m_hOwner;
}
void Cdlg::sethOwner(qint32 owner)
{
    m_hOwner = owner;
}
qint32 Cdlg::flags() const
{
    return m_flags;
}
void Cdlg::setflags(qint32 flags)
{
    m_flags = flags;
}
QString Cdlg::DialogTitle() const
{
    return m_DialogTitle;
}
void Cdlg::setDialogTitle(const QString& title)
{
    m_DialogTitle = title;
}
QString Cdlg::DialogPrompt() const
{
    return m_DialogPrompt;
}
void Cdlg::setDialogPrompt(const QString& prompt)
{
    m_DialogPrompt = prompt;
}
QString Cdlg::AppName() const
{
    return m_AppName;
}
void Cdlg::setAppName(const QString& appName)
{
    m_AppName = appName;
}
void Cdlg::sethIcon(qint32 icon)
{
    m_hIcon = icon;
}
qint32 Cdlg::hIcon() const
{
    return m_hIcon;
}
bool Cdlg::Bold() const
{
    return m_Bold;
}
void Cdlg::setBold(bool bold)
{
    m_Bold = bold;
}
QString Cdlg::FontName() const
{
    return m_FontName;
}
void Cdlg::setFontName(const QString& name)
{
    m_FontName = name;
}
qint32 Cdlg::FontSize() const
{
    return m_FontSize;
}
void Cdlg::setFontSize(qint32 size)
{
    m_FontSize = size;
}
bool Cdlg::Italic() const
{
    return m_Italic;
}
void Cdlg::setItalic(bool italic)
{
    m_Italic = italic;
}
bool Cdlg::StrikeThru() const
{
    return m_StrikeThru;
}
void Cdlg::setStrikeThru(bool strikeThru)
{
    m_StrikeThru = strikeThru;
}
bool Cdlg::Underline() const
{
    return m_Underline;
}
void Cdlg::setUnderline(bool underline)
{
    m_Underline = underline;
}
QString Cdlg::DefaultExt() const
{
    return m_DefaultExt;
}
void Cdlg::setDefaultExt(const QString& extension)
{
    m_DefaultExt = extension;
}
QString Cdlg::FileName() const
{
    return m_FileName;
}
void Cdlg::setFileName(const QString& fileName)
{
    m_FileName = fileName;
}
QString Cdlg::FileTitle() const
{
    return m_FileTitle;
}
void Cdlg::setFileTitle(const QString& title)
{
    m_FileTitle = title;
}
QString Cdlg::Filter() const
{
    return m_Filter;
}
void Cdlg::setFilter(const QString& filter)
{
    m_Filter = filter;
}
qint32 Cdlg::FilterIndex() const
{
    return m_FilterIndex;
}
void Cdlg::setFilterIndex(qint32 index)
{
    m_FilterIndex = index;
}
QString Cdlg::InitDir() const
{
    return m_InitDir;
}
void Cdlg::setInitDir(const QString& folder)
{
    m_InitDir = folder;
}
qint32 Cdlg::HelpCommand() const
{
    return m_HelpCommand;
}
void Cdlg::setHelpCommand(qint32 command)
{
    m_HelpCommand = command;
}
QString Cdlg::HelpFile() const
{
    return m_HelpFile;
}
void Cdlg::setHelpFile(const QString& file)
{
    m_HelpFile = file;
}
qint32 Cdlg::HelpKey() const
{
    return m_HelpKey;
}
void Cdlg::setHelpKey(qint32 key)
{
    m_HelpKey = key;
}
qint32 Cdlg::RGBResult() const
{
    return m_RGBResult;
}
void Cdlg::setRGBResult(qint32 rgb)
{
    m_RGBResult = rgb;
}

void Cdlg::ShowFolder(const QString& topFolder)
{
    FileDialogSystem& files = m_system.files;
    QString rootPath = topFolder;
    rootPath += QChar(0);
    // A root with no exact narrow form would open another folder: no browser at all.
    const std::optional<QByteArray> narrowRoot = NarrowText::encodePath(rootPath);
    if (!narrowRoot)
        return;
    const qint32 rootList = files.itemListFromPath(*narrowRoot);
    ItemListGuard releaseRoot(files, rootList);

    BrowseInfoRecord info;
    info.hwndOwner = m_hOwner;
    info.pidlRoot = rootList;
    info.pszDisplayName = 0;
    info.lpszTitle = NarrowText::encode(m_DialogPrompt);
    const qint32 bits = m_flags & kBrowseBits;
    info.ulFlags = static_cast<quint32>(bits >= 0x1000 ? bits : 1);
    info.lpfn = 0;
    info.lParam = 0;

    const qint32 chosen = files.browseForFolder(info);
    ItemListGuard releaseChosen(files, chosen);

    QByteArray buffer(kPathBufferLength, '\0');
    if (files.pathFromItemList(chosen, buffer) != 0)
        setInitDir(NarrowText::decodePathUpToNul(buffer));
    // The chosen list goes first, then the root (reverse order of the guards).
}

// The names are copied back only on a positive result; otherwise FileName and FileTitle keep their
// values, whether or not CancelError is thrown. If preparing the record throws, no dialog is shown
// and LastResult still holds the earlier result.
void Cdlg::ShowOpen()
{
    PrepareFileDialog();
    LastResult = m_system.files.getOpenFileName(m_fileDialog);
    if (LastResult > 0) {
        textBeforeNul(m_fileDialog.lpstrFileTitle, m_FileTitle);
        textBeforeNul(m_fileDialog.lpstrFile, m_FileName);
        return;
    }
    if (m_CancelError)
        throw SysError(ErrorNumber::CancelError);
}

// Unlike ShowOpen(), a cancelled save does not throw: with CancelError set, FileName is
// overwritten by SaveCancelMarker, which the caller has to compare against before using the name.
// Without it, the old name remains and only LastResult tells.
void Cdlg::ShowSave()
{
    PrepareFileDialog();
    LastResult = m_system.files.getSaveFileName(m_fileDialog);
    if (LastResult > 0) {
        textBeforeNul(m_fileDialog.lpstrFileTitle, m_FileTitle);
        textBeforeNul(m_fileDialog.lpstrFile, m_FileName);
        return;
    }
    if (m_CancelError)
        m_FileName = SaveCancelMarker;
}

// Fills the file-dialog record from the properties. On failure the record is left as it was.
void Cdlg::PrepareFileDialog()
{
    // Works on a copy of the last record, so fields not set below carry over from the previous
    // call.
    OpenFileNameRecord record = m_fileDialog;
    record.lStructSize = kFileDialogRecordSize;
    record.hwndOwner = m_hOwner;
    record.Flags = static_cast<quint32>(m_flags) & ~kHookAndTemplateBits;
    record.lpstrDefExt = NarrowText::encode(m_DefaultExt);
    record.lpstrInitialDir =
        narrowPath(m_InitDir.isEmpty() ? m_system.files.programFolder() : m_InitDir);

    // Tested before the padding below, whose count would otherwise be negative.
    if (m_FileName.size() > kNameBufferLength)
        throw SysError(ErrorNumber::InvalidArgument);
    QString file = m_FileName;
    // Pads the name to the full buffer the dialog writes its answer into: a name of 10 characters
    // gets 245 NULs, 255 in all.
    file += QString(kNameBufferLength - m_FileName.size(), QChar(0));
    record.lpstrFile = narrowPath(file);
    record.nMaxFile = kNameBufferLength;
    record.lpstrFileTitle = NarrowText::encode(QString(kNameBufferLength, QChar(0)));
    record.nMaxFileTitle = kNameBufferLength;

    if (m_Filter.size() > kMaxFilterLength)
        throw SysError(ErrorNumber::Overflow);
    QString filter = m_Filter;
    // "Text|*.txt" becomes Text, NUL, *.txt, and the two NULs added after the loop end the last
    // entry and then the list.
    for (QChar& c : filter)
        if (c == u'|')
            c = QChar(0);
    filter += QChar(0);
    filter += QChar(0);
    record.lpstrFilter = NarrowText::encode(filter);

    record.nFilterIndex = static_cast<quint32>(m_FilterIndex);
    record.lpstrTitle = NarrowText::encode(m_DialogTitle);
    record.hInstance = m_system.files.programInstance();
    // Stored last, after the steps that can throw, so a failure cannot leave a half-filled record
    // behind.
    m_fileDialog = record;
}
