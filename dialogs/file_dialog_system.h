#pragma once

#include "dialogs/file_dialog_records.h"

#include <QByteArray>
#include <QString>

// The file dialogs, the folder browser and what they need from the system. Item lists are
// 32-bit handles; 0 is none.
class FileDialogSystem {
public:
    virtual ~FileDialogSystem() = default;

    // Run the open / save dialog; returns when the user closes it. Greater than 0 when a file
    // was chosen (path in lpstrFile, name in lpstrFileTitle); 0 on cancel or failure.
    virtual qint32 getOpenFileName(OpenFileNameRecord& record) = 0;
    virtual qint32 getSaveFileName(OpenFileNameRecord& record) = 0;

    // An item list for a NUL-ended narrow path: the browser's root.
    virtual qint32 itemListFromPath(const QByteArray& path) = 0;
    // Run the folder browser; the item list of the chosen item, or 0 on cancel.
    virtual qint32 browseForFolder(BrowseInfoRecord& record) = 0;
    // Non-zero with the item's file-system path, NUL-ended, in buffer (capacity: its length in
    // characters); 0 when itemList is 0 or its item has no file-system path.
    virtual qint32 pathFromItemList(qint32 itemList, QByteArray& buffer) = 0;
    // Releases an item list; 0 is accepted and ignored.
    virtual void freeItemList(qint32 itemList) = 0;

    // The folder that holds the program's executable file, and the program's instance handle.
    virtual QString programFolder() = 0;
    virtual qint32 programInstance() = 0;
};
