#pragma once

#include "dialogs/file_dialog_system.h"

// Passes every call to the system's file dialogs and notes whether the last folder browser
// gave a folder: the wrapper's folder browser leaves no other trace of a cancel.
class FolderBrowserWatch : public FileDialogSystem {
public:
    explicit FolderBrowserWatch(FileDialogSystem& system);

    // Forget the last browse.
    void reset();
    // True when the last browse since reset() ended with a folder that has a path.
    [[nodiscard]] bool folderChosen() const { return m_chosen; }

    qint32 getOpenFileName(OpenFileNameRecord& record) override;
    qint32 getSaveFileName(OpenFileNameRecord& record) override;
    qint32 itemListFromPath(const QByteArray& path) override;
    qint32 browseForFolder(BrowseInfoRecord& record) override;
    qint32 pathFromItemList(qint32 itemList, QByteArray& buffer) override;
    void freeItemList(qint32 itemList) override;
    QString programFolder() override;
    qint32 programInstance() override;

private:
    FileDialogSystem& m_system;
    qint32 m_browsed = 0;  // item list the last browse returned
    bool m_chosen = false;
};
