#pragma once

#include "desktop/print/printer_facts.h"
#include "dialogs/handle_table.h"
#include "dialogs/shell_dialog_system.h"

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class FileManagerProperties;
class QWidget;
class SessionControl;

// The shell dialogs on this system: real Qt dialogs of our own or Qt's, or the desktop's own
// where it offers them. Shutting down, restarting and logging out are only ever asked of the
// session, through SessionControl, after the user confirmed them, in the session manager's
// own dialog or in ours; drives are never formatted.
class QtShellDialogSystem : public ShellDialogSystem {
public:
    // The desktop's session manager and file manager on the session bus where they answer;
    // systemd-logind and our own property sheet otherwise.
    QtShellDialogSystem();
    // Asks `session` (not owned) for the session actions, and shows our own property sheet.
    explicit QtShellDialogSystem(SessionControl& session);
    // The same, with the file manager's properties dialog (not owned; may be null) first.
    QtShellDialogSystem(SessionControl& session, FileManagerProperties* fileManager);
    ~QtShellDialogSystem() override;

    // Where a printer's property sheet learns about the printer (the print module's reader in
    // the program; PrinterFactsReader::read itself in tests). Without one, no printer is found.
    using PrinterLookup = std::function<std::optional<PrinterFacts>(const QString& name)>;
    void setPrinterLookup(PrinterLookup lookup) { m_printerLookup = std::move(lookup); }

    void shutDownPrompt(qint32 hwndOwner) override;
    qint32 restartPrompt(qint32 hwndOwner, const QByteArray& prompt, qint32 option) override;
    void runDialog(qint32 hwndOwner, qint32 hIcon, qint32 workingFolder, const QByteArray& title,
                   const QByteArray& prompt, qint32 option) override;
    qint32 formatDrive(qint32 hwndOwner, qint32 drive, qint32 formatId, qint32 options) override;
    qint32 pickIcon(qint32 hwndOwner, QByteArray& pathBuffer, qint32 capacity,
                    qint32& iconIndex) override;
    qint32 extractIconEx(const QByteArray& file, qint32 index, qint32* largeIcon, qint32* smallIcon,
                         qint32 count) override;
    qint32 copyIcon(qint32 hIcon) override;
    bool destroyIcon(qint32 hIcon) override;
    void objectProperties(qint32 hwndOwner, qint32 kind, const QByteArray& objectName,
                          const QByteArray& pageName) override;
    void runCommandLine(const QByteArray& commandLine, qint32 windowStyle) override;
    void shellAbout(qint32 hwndOwner, const QByteArray& appName, const QByteArray& otherText,
                    qint32 hIcon) override;
    qint32 winHelp(qint32 hwndOwner, const QByteArray& helpFile, qint32 command,
                   qint32 data) override;
    qint32 chooseColor(ChooseColorRecord& record) override;

    // Icons: a handle for an icon of the caller's, the icon behind a handle (null for 0 or an
    // unknown handle), and how many icons are alive.
    qint32 addIcon(const QIcon& icon);
    [[nodiscard]] QIcon icon(qint32 hIcon) const;
    [[nodiscard]] qsizetype iconCount() const { return m_icons.size(); }

private:
    // Asks for confirmation, then for the action; tells the user when it was refused. With
    // desktopMayAsk the session manager's own dialog asks where it has one, in place of ours.
    bool confirmAndRequest(QWidget* owner, const QString& title, const QString& question,
                           int action, bool desktopMayAsk);

    std::unique_ptr<SessionControl> m_ownFallback;
    std::unique_ptr<SessionControl> m_ownSession;
    std::unique_ptr<FileManagerProperties> m_ownFileManager;
    SessionControl& m_session;
    FileManagerProperties* m_fileManager = nullptr;
    PrinterLookup m_printerLookup;
    HandleTable<QIcon> m_icons {0x30000};
    QString m_lastCommand;  // offered again by the next run dialog
};
