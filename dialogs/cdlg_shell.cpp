#include "dialogs/cdlg.h"

#include "dialogs/narrow_path.h"
#include "dialogs/shell_records.h"
#include "platform/narrow_text.h"
#include "platform/nul_ended.h"
#include "platform/sys_error.h"

namespace {

// The display settings, started by object-property selector 8.
const char kDisplaySettingsCommand[] = "rundll32.exe shell32.dll,Control_RunDLL desk.cpl,,0";

// The recycle folder shown by object-property selector 7.
const char kRecycledFolder[] = "c:\\recycled";

// Every custom colour starts at 0xFFFFFFFF on each call.
constexpr quint32 kFreshCustomColor = 0xFFFFFFFFU;

// RGBResult after a cancelled colour dialog when no cancel error is asked for.
constexpr qint32 kColorCancelMarker = 88888888;

}  // namespace

void Cdlg::ShowShutDown()
{
    m_system.shell.shutDownPrompt(m_hOwner);
}

void Cdlg::ShowRestart()
{
    m_system.shell.restartPrompt(m_hOwner, NarrowText::encode(m_DialogPrompt), m_flags & 7);
}

// A non-zero icon argument takes the place of the hIcon property; 0 (the default) uses the
// property.
void Cdlg::ShowRun(qint32 icon)
{
    const qint32 shown = icon != 0 ? icon : m_hIcon;
    m_system.shell.runDialog(m_hOwner, shown, 0, NarrowText::encode(m_DialogTitle),
                             NarrowText::encode(m_DialogPrompt), (m_flags & 0xF0) / 16);
}

qint32 Cdlg::ShowFormat(qint32 drive, qint32 formatId, qint32 options)
{
    return m_system.shell.formatDrive(m_hOwner, drive, formatId, options);
}

// FileName is never changed: the path buffer is a copy of it.
void Cdlg::ShowIcon(bool largeIcon)
{
    if (m_FileName.endsWith(QLatin1Char('\\')))
        return;
    if (m_FileName.size() > kIconPathCapacity)
        throw SysError(ErrorNumber::InvalidArgument);
    QByteArray buffer = narrowPath(m_FileName);
    buffer.append(kIconPathCapacity - m_FileName.size(), '\0');

    ShellDialogSystem& shell = m_system.shell;
    qint32 index = 0;
    if (shell.pickIcon(0, buffer, kIconPathCapacity, index) == 0)
        return;
    const QByteArray path = bytesUpToNul(buffer);

    qint32 large = 0;
    qint32 small = 0;
    if (shell.extractIconEx(path, index, &large, &small, 1) <= 0)
        return;
    m_hIcon = shell.copyIcon(largeIcon ? large : small);
    shell.destroyIcon(small);
    shell.destroyIcon(large);
}

// Only bits 8 to 11 of flags choose the object; see the selector table below.
void Cdlg::ShowObjectProp(const QString& objectName, const QString& tab)
{
    const qint32 k = (m_flags & 0xF00) / 256;
    QString name;
    qint32 kind = ObjectKind::Path;
    switch (k) {
    case 1:
        name = objectName;
        kind = ObjectKind::Printer;
        break;
    case 2:
        name = objectName;
        break;
    case 7:
        name = QString::fromLatin1(kRecycledFolder);
        break;
    case 8:
        m_system.shell.runCommandLine(QByteArray(kDisplaySettingsCommand), kShowNormal);
        return;
    default:
        break;
    }
    m_system.shell.objectProperties(m_hOwner, kind, narrowPath(name), NarrowText::encode(tab));
}

// An empty AppName becomes one character of code 0 and stays so after the call.
void Cdlg::ShowAbout()
{
    if (m_AppName.isEmpty())
        m_AppName = QString(1, QChar(0));
    m_system.shell.shellAbout(m_hOwner, NarrowText::encode(m_AppName),
                              NarrowText::encode(m_DialogPrompt), m_hIcon);
}

// The caller's HelpKey is the help engine's data value and is left as it was.
void Cdlg::ShowHelp()
{
    // Quitting needs no file: one the code set cannot hold is not refused then.
    const QByteArray file = m_HelpCommand == HelpCommandValue::Quit
        ? NarrowText::encodePath(m_HelpFile).value_or(QByteArray())
        : narrowPath(m_HelpFile);
    LastResult = m_system.shell.winHelp(m_hOwner, file, m_HelpCommand, m_HelpKey);
}

// The custom colours are made afresh on every call and what the dialog leaves in them is
// dropped.
void Cdlg::ShowColor()
{
    CustomColorTable custom;
    custom.fill(kFreshCustomColor);

    ChooseColorRecord record;
    record.lStructSize = kChooseColorRecordSize;
    record.hwndOwner = m_hOwner;
    record.hInstance = m_system.files.programInstance();
    record.rgbResult = static_cast<quint32>(m_RGBResult);
    record.lpCustColors = &custom;
    record.Flags = static_cast<quint32>(m_flags & 0xF);
    record.lCustData = 0;
    record.lpfnHook = 0;
    record.lpTemplateName = 0;

    LastResult = m_system.shell.chooseColor(record);
    if (LastResult != 0) {
        m_RGBResult = static_cast<qint32>(record.rgbResult);
        return;
    }
    if (m_CancelError)
        throw SysError(ErrorNumber::CancelError);
    m_RGBResult = kColorCancelMarker;
}
