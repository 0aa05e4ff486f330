/*
 * Answers and acts through single FileSystem calls; one search hit is enough for existence.
 */
#include "job/folder_rules.h"

#include "platform/file_system.h"

bool FolderExists(FileSystem& fs, const QString& strPathName)
{
    return fs.search(strPathName, FileAttr::Directory)->next().has_value();
}

void CreateFolderByRule(FileSystem& fs, const QString& path)
{
    fs.createFolder(path);
}
