#pragma once

#include <QByteArray>
#include <QString>

class PlanList;

// The plan as a text file: one line per row of the source list, source path, " -> ",
// destination path, CR LF; nothing after the last line.
class MappingListFile {
public:
    // The whole text, in the source list's order. A source row without a destination
    // row gets an empty destination.
    static QString text(const PlanList& bat1, const PlanList& bat2);

    // Creates or empties the file at `path` and writes `text` in the locale's code set,
    // in one piece. Throws SysError with the reason when the file cannot be written.
    static void write(const QString& path, const QString& text);
};
