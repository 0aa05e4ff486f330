#pragma once

#include "desktop/files/file_dialog_translation.h"
#include "dialogs/file_dialog_system.h"
#include "dialogs/handle_table.h"

#include <QString>

// The file dialogs and the folder browser as real Qt dialogs (the toolkit's own widgets, so
// they behave the same on every desktop and on the offscreen platform), driven by the records
// and answering into them the way the system does.
class QtFileDialogSystem : public FileDialogSystem {
public:
    // Reasons a file dialog returned 0 other than a cancel (lastError()).
    static constexpr qint32 kBufferTooSmall = FileDialogTranslation::kBufferTooSmall;
    static constexpr qint32 kInvalidFileName = FileDialogTranslation::kInvalidFileName;

    qint32 getOpenFileName(OpenFileNameRecord& record) override;
    qint32 getSaveFileName(OpenFileNameRecord& record) override;
    qint32 itemListFromPath(const QByteArray& path) override;
    qint32 browseForFolder(BrowseInfoRecord& record) override;
    qint32 pathFromItemList(qint32 itemList, QByteArray& buffer) override;
    void freeItemList(qint32 itemList) override;
    QString programFolder() override;
    qint32 programInstance() override;

    // 0 after a file dialog that answered or was cancelled; otherwise why it failed.
    [[nodiscard]] qint32 lastError() const { return m_lastError; }
    // Item lists issued and not yet released.
    [[nodiscard]] qsizetype liveItemLists() const { return m_itemLists.size(); }

private:
    struct ItemList {
        QString path;
        bool fileSystem = true;  // false: the item has no file-system path
    };

    qint32 runFileDialog(OpenFileNameRecord& record, bool save);
    qint32 runByteFileDialog(OpenFileNameRecord& record,
                             const FileDialogTranslation::Settings& wanted);
    qint32 browseByBytes(const BrowseInfoRecord& record,
                         const FileDialogTranslation::BrowseSettings& wanted, const QString& root);

    HandleTable<ItemList> m_itemLists {0x20000};
    HandleTable<QString> m_modules {0x30000};
    qint32 m_instance = 0;
    qint32 m_lastError = 0;
    QString m_lastBrowsed;  // where the next unrooted folder chooser opens
    QString m_lastChosenFolder;  // ... the same, for the browser over the folders' bytes
};
