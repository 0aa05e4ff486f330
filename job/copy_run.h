#pragma once

#include "job/copy_pipeline.h"
#include "job/plan_window.h"

#include <QString>

#include <functional>
#include <vector>

class DestinationFolder;
class EventPump;
class FileSystem;
class MessageBoxes;
class ProgressView;

// The Start command: copies row i of bat1 to row i of bat2 for every row, never
// overwriting, and reports progress on the progress window. A failing step is skipped
// and the run goes on with the next one; only number 58 is shown.
//
// The rows are copied in a random order drawn afresh for every run, never in the order of the
// rows: the order copies come into existence shows in what the folder keeps of them (their
// inode numbers, change and birth times, the folder's listing), and the rows' order is the
// sources' listing. The copies are made by a few threads ahead of the rows being reported
// (CopyPipeline); the progress window, the counting and the messages stay on the calling
// thread and take the rows strictly in that order, so what the run shows and leaves is what
// copies made one after the other in that order would give.
class CopyRun {
public:
    // The order the rows are copied in: a permutation of 0 .. n - 1 for n rows.
    using CopyOrder = std::function<std::vector<int>(int n)>;

    // A uniform shuffle of 0 .. n - 1 (Fisher-Yates), each draw from the system's entropy.
    static std::vector<int> randomOrder(int n);

    static inline const QString CompletionMark = QStringLiteral("13");
    static inline const QString ClosingHint =
        QStringLiteral("Кликните на надписи для закрытия окна");

    // While the run waits for a row, `events` (when given) handles the window system's events
    // every few tens of milliseconds; it holds user input back until the run has ended.
    // `order` gives the order of the copies (tests give a fixed one).
    CopyRun(const PlanWindow& window, FileSystem& fs, MessageBoxes& messages,
            EventPump* events = nullptr, CopyOrder order = randomOrder);

    // hideMain hides the main window; it is called after pr was shown.
    // Returns the failure count of this run.
    int run(ProgressView& pr, const std::function<void()>& hideMain);

    // "Выполнено <done> из <count>\r\nОшибок - <failures>"
    static QString progressText(int done, int count, int failures);

    // True when `target` is `folder`, one separator and a plain name: nothing that could
    // land outside the folder.
    static bool insideFolder(const QString& folder, const QString& target);

private:
    // Runs one step; a failure is trapped (58 shown) and false returned.
    template <typename F>
    bool step(F&& f);
    // What row i asks to copy; nothing for a row that fails without a copy.
    CopyPipeline::Row plannedRow(int i, DestinationFolder* destination) const;
    // Copies and reports every row in `order`, each copy made when its row comes.
    int copyInTurn(ProgressView& pr, const std::vector<int>& order, DestinationFolder* destination);
    // Copies and reports every row in `order`, the copies made ahead on other threads.
    int copyAhead(ProgressView& pr, const std::vector<int>& order, DestinationFolder& destination);
    // The one flush of the destination's file system after the last row; false when the file
    // system reports a lost write.
    bool flush(DestinationFolder& destination);
    // Reports the row taken after `taken` others, whose copy reported `copied`: a failed copy
    // counts, then the progress text is set and painted at once.
    void report(ProgressView& pr, int taken, bool copied, int& failures);

    const PlanWindow& m_window;
    FileSystem& m_fs;
    MessageBoxes& m_messages;
    EventPump* m_events;
    CopyOrder m_order;
};
