#pragma once

#include "job/plan_window.h"

#include <QPointer>

class FileSystem;
class MessageBoxes;
class QWidget;
class pr;

// The Start command of the main window: loads the progress window when it is not
// loaded and runs the copy with it. Owned by the main window.
class StartCommand {
public:
    StartCommand(QWidget& main, const PlanWindow& window, FileSystem& fs, MessageBoxes& messages);
    ~StartCommand();

    // Returns the failure count of the run.
    int run();

    // The progress window while it is loaded, else null.
    pr* progressWindow() const;

private:
    QWidget& m_main;
    const PlanWindow& m_window;
    FileSystem& m_fs;
    MessageBoxes& m_messages;
    QPointer<pr> m_pr;
};
