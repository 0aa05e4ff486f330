#pragma once

#include "job/plan_window.h"

#include <QString>

#include <functional>

class DestinationFolder;
class FileSystem;
class MessageBoxes;
class ProgressView;

// The Start command: copies row i of bat1 to row i of bat2 for every row, never
// overwriting, and reports progress on the progress window. A failing step is skipped
// and the run goes on with the next one; only number 58 is shown.
class CopyRun {
public:
    static inline const QString CompletionMark = QStringLiteral("13");
    static inline const QString ClosingHint =
        QStringLiteral("Кликните на надписи для закрытия окна");

    CopyRun(const PlanWindow& window, FileSystem& fs, MessageBoxes& messages);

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
    bool copyRow(int i, const QString& folder, DestinationFolder* destination);

    const PlanWindow& m_window;
    FileSystem& m_fs;
    MessageBoxes& m_messages;
};
