/*
 * Answers file and folder dialogs from queues that a test fills, and logs what each call was
 * given. A dialog logs its record, runs onDialog and only then takes the front answer, so the hook
 * can still script the dialog that is open. Item lists are numbers from m_itemLists:
 * itemListFromPath and browseForFolder issue them, pathFromItemList looks them up and freeItemList
 * releases them.
 */
#include "fake_file_dialog_system.h"

#include "platform/narrow_text.h"

namespace {

// Overwrites the front of the buffer with the text and a NUL and keeps the bytes behind it. "ab"
// in a 10-byte buffer changes bytes 0 to 2 and leaves 3 to 9. A text that does not fit makes the
// buffer grow; it is not cut.
void writeText(QByteArray& buffer, const QString& text)
{
    // Paths exactly, as the real dialogs give them.
    QByteArray out = NarrowText::encodeText(text).value_or(NarrowText::encode(text));
    out.append('\0');
    if (out.size() < buffer.size())
        out += buffer.mid(out.size());
    buffer = out;
}

}  // namespace

FakeFileDialogSystem::FileAnswer FakeFileDialogSystem::FileAnswer::chosen(const QString& path,
                                                                          qint32 result)
{
    FileAnswer a;
    a.outcome = Outcome::Chosen;
    a.path = path;
    // "/a/b.txt" gives "b.txt". Without a slash lastIndexOf returns -1, so mid(0) keeps the whole
    // text.
    a.title = path.mid(path.lastIndexOf(u'/') + 1);
    a.result = result;
    return a;
}

FakeFileDialogSystem::FileAnswer FakeFileDialogSystem::FileAnswer::cancelled(qint32 result)
{
    FileAnswer a;
    a.outcome = Outcome::Cancelled;
    a.result = result;
    return a;
}

FakeFileDialogSystem::FileAnswer FakeFileDialogSystem::FileAnswer::failed(qint32 result)
{
    FileAnswer a;
    a.outcome = Outcome::Failed;
    a.result = result;
    return a;
}

FakeFileDialogSystem::FolderAnswer FakeFileDialogSystem::FolderAnswer::chosen(const QString& path)
{
    return FolderAnswer {Outcome::Chosen, path};
}

FakeFileDialogSystem::FolderAnswer FakeFileDialogSystem::FolderAnswer::cancelled()
{
    return FolderAnswer {Outcome::Cancelled, {}};
}

FakeFileDialogSystem::FolderAnswer FakeFileDialogSystem::FolderAnswer::noPath()
{
    return FolderAnswer {Outcome::NoPath, QStringLiteral("Network")};
}

qint32 FakeFileDialogSystem::getOpenFileName(OpenFileNameRecord& record)
{
    return answerFile(Dialog::Open, record);
}

qint32 FakeFileDialogSystem::getSaveFileName(OpenFileNameRecord& record)
{
    return answerFile(Dialog::Save, record);
}

qint32 FakeFileDialogSystem::answerFile(Dialog dialog, OpenFileNameRecord& record)
{
    fileCalls.append({dialog, record});
    if (onDialog)
        onDialog();
    const FileAnswer answer =
        fileAnswers.isEmpty() ? FileAnswer::cancelled() : fileAnswers.takeFirst();
    switch (answer.outcome) {
    case FileAnswer::Outcome::Chosen:
        writeText(record.lpstrFile, answer.path);
        writeText(record.lpstrFileTitle, answer.title);
        break;
    case FileAnswer::Outcome::Failed:
        if (record.lpstrFile.size() >= 2) {
            // Low byte first: 0x2C, 0x01 reads as 0x012C, which is 300. The rest of the buffer
            // stays as it was.
            record.lpstrFile[0] = '\x2C';
            record.lpstrFile[1] = '\x01';
        }
        break;
    case FileAnswer::Outcome::Cancelled:
        break;
    }
    return answer.result;
}

qint32 FakeFileDialogSystem::itemListFromPath(const QByteArray& path)
{
    rootPaths.append(path);
    const qint32 list = m_itemLists.issue(Item {NarrowText::decodePathUpToNul(path), true});
    rootLists.append(list);
    return list;
}

qint32 FakeFileDialogSystem::browseForFolder(BrowseInfoRecord& record)
{
    browseCalls.append(record);
    if (onDialog)
        onDialog();
    const FolderAnswer answer =
        folderAnswers.isEmpty() ? FolderAnswer::cancelled() : folderAnswers.takeFirst();
    qint32 list = 0;
    // NoPath still issues a list, which the caller has to free like a chosen one; only a cancelled
    // dialog returns 0.
    if (answer.outcome != FolderAnswer::Outcome::Cancelled)
        list =
            m_itemLists.issue(Item {answer.path, answer.outcome == FolderAnswer::Outcome::Chosen});
    browseResults.append(list);
    return list;
}

qint32 FakeFileDialogSystem::pathFromItemList(qint32 itemList, QByteArray& buffer)
{
    pathCalls.append(itemList);
    pathBufferSizes.append(buffer.size());
    const Item* item = m_itemLists.resolve(itemList);
    // An unknown or released list, or an item without a file-system path, leaves the buffer
    // untouched.
    if (!item || !item->fileSystem)
        return 0;
    writeText(buffer, item->path);
    return 1;
}

void FakeFileDialogSystem::freeItemList(qint32 itemList)
{
    // Logged even when the number is not live, so a double free shows up as a repeated entry.
    freed.append(itemList);
    m_itemLists.release(itemList);
}
