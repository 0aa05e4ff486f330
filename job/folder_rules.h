#pragma once

#include <QString>

class FileSystem;

// True when a search for exactly this text finds a folder or an ordinary file that is
// neither hidden nor system. Failures of the search pass to the caller.
bool FolderExists(FileSystem& fs, const QString& strPathName);

// Creates the last folder of the path; SysError 58 when the name is taken.
void CreateFolderByRule(FileSystem& fs, const QString& path);
