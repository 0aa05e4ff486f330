#pragma once

#include <QByteArray>

class FileSystem;
class PlanList;

// The plan as a text file: one line per row of the source list, source path, " -> ",
// destination path, CR LF; nothing after the last line.
class MappingListFile {
public:
    // The file's bytes, in the source list's order (a source row without a destination row
    // gets an empty destination): the text in the locale's code set, each escaped byte of a
    // path as the byte it stands for. Throws SysError naming the first row that holds a character
    // the code set lacks; nothing is ever replaced.
    static QByteArray bytes(const PlanList& bat1, const PlanList& bat2);

    // Writes the plan to the file at `path` (FileSystem::writeFileReplacing). A path that names
    // one of the plan's own files, sources or destinations, or lies in or below the folder of
    // the copies, is refused. Throws SysError with the reason.
    static void write(FileSystem& fs, const QString& path, const PlanList& bat1,
                      const PlanList& bat2);
};
