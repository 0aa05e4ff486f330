#pragma once

#include <QString>

#include <functional>

class BusyPointer;
class FileSystem;
class ListMetrics;
class MessageBoxes;
class PlanList;

// The listing of the source pick: the ordinary files of the picked folder appended to the
// source list, as full paths in the order the search returns them.
class SourceListCommand {
public:
    // Rows of the source list at most (a signed 16-bit count).
    static constexpr int MaxRows = 32767;

    SourceListCommand(PlanList& bat1, FileSystem& fs, MessageBoxes& messages, BusyPointer& pointer);

    // Under the busy pointer: searches `folder` for "*.*" (ordinary files only), appends
    // the rows that fit, applies the list extent and calls `listed`, where the window shows
    // the folder and switches its commands. Then a warning when files were left out for
    // want of room. A failed search appends nothing, does not call `listed`, shows the
    // folder with the reason and returns false.
    bool run(const QString& folder, const ListMetrics& metrics,
             const std::function<void()>& listed);

private:
    PlanList& m_bat1;
    FileSystem& m_fs;
    MessageBoxes& m_messages;
    BusyPointer& m_pointer;
};
