#pragma once

#include "dialogs/file_dialog_system.h"
#include "dialogs/handle_table.h"

#include <QList>
#include <QString>

#include <functional>

// Records every record it is given and answers as the test scripts it. With no answer
// scripted, a dialog is cancelled.
class FakeFileDialogSystem : public FileDialogSystem {
public:
    enum class Dialog { Open, Save };

    struct FileAnswer {
        enum class Outcome { Chosen, Cancelled, Failed };
        Outcome outcome = Outcome::Cancelled;
        QString path;  // Chosen: written into the file buffer
        QString title;  // Chosen: written into the title buffer (default: path after its last '/')
        qint32 result = 0;  // what the dialog function returns

        static FileAnswer chosen(const QString& path, qint32 result = 1);
        static FileAnswer cancelled(qint32 result = 0);
        // The dialog failed: returns 0 and, as the system does for a too small buffer, writes
        // the needed size into the first two bytes of the file buffer.
        static FileAnswer failed(qint32 result = 0);
    };

    struct FolderAnswer {
        enum class Outcome { Chosen, Cancelled, NoPath };
        Outcome outcome = Outcome::Cancelled;
        QString path;

        static FolderAnswer chosen(const QString& path);
        static FolderAnswer cancelled();
        // An item without a file-system path (a computer, a printer).
        static FolderAnswer noPath();
    };

    struct FileCall {
        Dialog dialog;
        OpenFileNameRecord record;  // as it was handed over
    };

    qint32 getOpenFileName(OpenFileNameRecord& record) override;
    qint32 getSaveFileName(OpenFileNameRecord& record) override;
    qint32 itemListFromPath(const QByteArray& path) override;
    qint32 browseForFolder(BrowseInfoRecord& record) override;
    qint32 pathFromItemList(qint32 itemList, QByteArray& buffer) override;
    void freeItemList(qint32 itemList) override;
    QString programFolder() override { return programFolderValue; }
    qint32 programInstance() override { return programInstanceValue; }

    // Item lists handed out and not yet released.
    qsizetype liveItemLists() const { return m_itemLists.size(); }

    // Script.
    QList<FileAnswer> fileAnswers;
    QList<FolderAnswer> folderAnswers;
    QString programFolderValue = QStringLiteral("/opt/tallowick/bin");
    qint32 programInstanceValue = 0x400;
    // Called while a dialog is open, before it answers.
    std::function<void()> onDialog;

    // Record.
    QList<FileCall> fileCalls;
    QList<QByteArray> rootPaths;  // given to itemListFromPath
    QList<qint32> rootLists;  // what itemListFromPath returned
    QList<BrowseInfoRecord> browseCalls;  // as handed over
    QList<qint32> browseResults;  // what browseForFolder returned
    QList<qint32> pathCalls;  // item lists given to pathFromItemList
    QList<qsizetype> pathBufferSizes;  // their buffers' sizes
    QList<qint32> freed;  // item lists given to freeItemList

private:
    struct Item {
        QString path;
        bool fileSystem = true;
    };
    qint32 answerFile(Dialog dialog, OpenFileNameRecord& record);

    HandleTable<Item> m_itemLists {0x5000};
};
