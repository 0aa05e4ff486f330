/*
 * Forwards each call to the wrapped dialog system and links two of them: the item list a folder
 * browse returns and the later request for that list's path. A folder counts as chosen only when
 * that request succeeds for that same list.
 */
#include "ui/folder_browser_watch.h"

FolderBrowserWatch::FolderBrowserWatch(FileDialogSystem& system) : m_system(system) {}

void FolderBrowserWatch::reset()
{
    m_browsed = 0;
    m_chosen = false;
}

qint32 FolderBrowserWatch::getOpenFileName(OpenFileNameRecord& record)
{
    return m_system.getOpenFileName(record);
}

qint32 FolderBrowserWatch::getSaveFileName(OpenFileNameRecord& record)
{
    return m_system.getSaveFileName(record);
}

qint32 FolderBrowserWatch::itemListFromPath(const QByteArray& path)
{
    return m_system.itemListFromPath(path);
}

qint32 FolderBrowserWatch::browseForFolder(BrowseInfoRecord& record)
{
    m_chosen = false;
    m_browsed = m_system.browseForFolder(record);
    return m_browsed;
}

qint32 FolderBrowserWatch::pathFromItemList(qint32 itemList, QByteArray& buffer)
{
    const qint32 result = m_system.pathFromItemList(itemList, buffer);
    // m_browsed is 0 after a reset, so the zero test keeps a lookup of list 0 from counting as a
    // choice.
    if (itemList != 0 && itemList == m_browsed)
        m_chosen = result != 0;
    return result;
}

void FolderBrowserWatch::freeItemList(qint32 itemList)
{
    m_system.freeItemList(itemList);
}

QString FolderBrowserWatch::programFolder()
{
    return m_system.programFolder();
}

qint32 FolderBrowserWatch::programInstance()
{
    return m_system.programInstance();
}
